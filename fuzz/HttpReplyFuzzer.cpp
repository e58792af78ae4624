// Random connection bytes through the HTTP reply reader: the same bytes must give the same
// outcome however the network splits them, and a complete reply goes on through the decoder.

#include "api/Failure.h"
#include "api/HttpReplyParser.h"
#include "api/ReplyDecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto cutEvery = input.ConsumeIntegralInRange<qsizetype>(1, 64);
    const bool closeAtEnd = input.ConsumeBool();
    const QByteArray raw = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    HttpReplyParser whole;
    whole.feed(raw);
    HttpReplyParser pieces;
    for (qsizetype at = 0; at < raw.size(); at += cutEvery) {
        pieces.feed(QByteArrayView(raw).sliced(at, qMin(cutEvery, raw.size() - at)));
    }
    if (closeAtEnd) {
        whole.finish();
        pieces.finish();
    }
    require(whole.state() == pieces.state());
    require(whole.error() == pieces.error());
    if (whole.state() != HttpReplyParser::State::Complete) {
        return 0;
    }
    const HttpReply& reply = whole.reply();
    require(reply.status == pieces.reply().status && reply.reason == pieces.reply().reason);
    require(reply.headers == pieces.reply().headers && reply.body == pieces.reply().body);
    require(reply.status >= 200 && reply.status <= 999);
    require(reply.body.size() <= raw.size());
    try {
        (void)ReplyDecoder::decode(reply);
    } catch (const Failure&) {
    }
    return 0;
}
