#include "desktop/QtVoiceRecorder.h"

#include "support/TempTree.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// One MPEG-4 box: its size, its type and what it holds; a size of 1 says a 64-bit size follows.
QByteArray box(const char* type, const QByteArray& payload, bool large = false) {
    QByteArray out;
    if (large) {
        out += QByteArray::fromHex("00000001");
        out += type;
        const quint64 size = quint64(16 + payload.size());
        char bytes[8];
        qToBigEndian(size, bytes);
        out += QByteArray(bytes, 8);
    } else {
        char bytes[4];
        qToBigEndian(quint32(8 + payload.size()), bytes);
        out += QByteArray(bytes, 4);
        out += type;
    }
    return out + payload;
}

} // namespace

// A recording that ends as asked has its movie box last; one cut off by a failing device or a
// full disk has none, or ends inside a box. Only a whole one is attached.
TEST(RecordingFile, OnlyAWholeRecordingCounts) {
    const QByteArray type = box("ftyp", "M4A \0\0\0\0M4A mp42");
    const QByteArray sound = box("mdat", QByteArray(4000, 'a'));
    const QByteArray movie = box("moov", box("mvhd", QByteArray(100, 0)));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool whole;
    };
    const QList<Case> cases{
        {"type, sound, movie", type + box("free", "") + sound + movie, true},
        {"the movie first", type + movie + sound, true},
        {"a 64-bit sound box", type + box("mdat", QByteArray(300, 'a'), true) + movie, true},
        {"a last box that runs to the end", type + sound + QByteArray::fromHex("00000000") + "moov" + "xyz", true},
        {"cut before the movie", type + sound, false},
        {"cut inside the sound", type + sound.left(1000), false},
        {"cut inside the movie", type + sound + movie.left(movie.size() - 1), false},
        {"bytes after the last box", type + sound + movie + "x", false},
        {"no file type first", sound + type + movie, false},
        {"a box shorter than its header", type + QByteArray::fromHex("00000004") + "moov", false},
        {"empty", QByteArray(), false},
    };
    TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.write(QStringLiteral("voice.m4a"), c.bytes);
        EXPECT_EQ(QtVoiceRecorder::holdsRecording(path), c.whole);
    }
    EXPECT_FALSE(QtVoiceRecorder::holdsRecording(tree.path(QStringLiteral("missing.m4a"))));
}
