// Random replies (status, reason phrase, headers, body) through the decoder and every record and
// list reader. Any crash, sanitizer report or broken invariant below is a finding.

#include "api/AccountInfo.h"
#include "api/AppSettings.h"
#include "api/ChatMessage.h"
#include "api/ClientNotification.h"
#include "api/ClientProfile.h"
#include "api/ClientStatus.h"
#include "api/Failure.h"
#include "api/FriendlyError.h"
#include "api/JsonRead.h"
#include "api/MediaType.h"
#include "api/MultipartBody.h"
#include "api/ReplyDecoder.h"
#include "api/TextCodec.h"
#include "api/VersionInfo.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <typename Read> void attempt(Read read) {
    try {
        read();
    } catch (const Failure& failure) {
        // A failure must have a text form the screens can show.
        (void)friendlyError(failure);
    }
}

// Every reader on one value; the records that are written back must read back the same.
void readRecords(const Json& data) {
    attempt([&] {
        const AppSettings settings = AppSettings::fromJson(data);
        require(AppSettings::fromJson(settings.toJson()) == settings);
        require(settings.copyWith() == settings);
    });
    attempt([&] {
        const ClientProfile profile = ClientProfile::fromJson(data);
        require(ClientProfile::fromJson(profile.toJson()) == profile);
    });
    attempt([&] { (void)AccountInfo::fromJson(data); });
    attempt([&] { (void)ClientNotification::fromJson(data); });
    attempt([&] { (void)ClientStatus::fromJson(data); });
    attempt([&] { (void)ChatMessage::fromJson(data); });
    attempt([&] {
        const VersionInfo info = VersionInfo::fromJson(data);
        (void)info.isNewerThan();
    });
    attempt([&] { (void)JsonRead::list<AccountInfo>(data); });
    attempt([&] { (void)JsonRead::list<ClientNotification>(data); });
    attempt([&] { (void)JsonRead::list<ChatMessage>(data); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    HttpReply reply;
    reply.status = input.ConsumeIntegralInRange<int>(-1, 1000);
    if (input.ConsumeBool()) {
        reply.reason = QString::fromLatin1(QByteArray::fromStdString(input.ConsumeRandomLengthString(64)));
    }
    const int headerCount = input.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < headerCount; ++i) {
        const QByteArray name = input.ConsumeBool()
                                    ? QByteArray("content-type")
                                    : QByteArray::fromStdString(input.ConsumeRandomLengthString(16));
        reply.headers[name] = QByteArray::fromStdString(input.ConsumeRandomLengthString(128));
    }
    reply.body = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    // The pieces on their own.
    for (const auto& [name, value] : reply.headers) {
        if (const auto media = MediaType::parse(value)) {
            (void)TextCodec::choose(*media);
            (void)media->parameter(u"charset");
        }
    }
    if (reply.reason) {
        const QList<qint64> parts = VersionInfo::versionParts(*reply.reason);
        for (const qint64 part : parts) {
            require(part >= 0);
        }
        const QByteArray escaped = MultipartBody::escapeName(*reply.reason);
        require(!escaped.contains('\r') && !escaped.contains('\n') && !escaped.contains('"'));
    }

    // The whole reply, as the transport decodes it.
    try {
        const Json data = ReplyDecoder::decode(reply);
        require(reply.status >= 200 && reply.status <= 299);
        readRecords(data);
    } catch (const ClientException& failure) {
        require(reply.status < 200 || reply.status > 299);
        (void)friendlyError(failure);
    } catch (const Failure& failure) {
        (void)friendlyError(failure);
    }

    // The body as JSON whatever the status, so that the readers see every shape.
    attempt([&] {
        readRecords(ReplyDecoder::parseJson(TextCodec::toUtf8(TextCodec::Charset::Utf8, reply.body)));
    });
    return 0;
}
