// The HTTP client's answer reader, fed the bytes in pieces as a socket would deliver them: the
// first input byte chooses the piece size, the rest is the answer. The reader is private to the
// client's source file, so the harness compiles that file itself.
#include "FuzzSupport.h"

#include "../src/platform/http/HttpClient.cpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn::http;
    if (size == 0) return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const bool head : {false, true}) {
        AnswerReader reader(4096, head);
        try {
            bool complete = false;
            for (qsizetype at = 0; at < bytes.size() && !complete; at += piece)
                complete = reader.feed(bytes.mid(at, piece), false);
            if (!complete) complete = reader.feed({}, true);
            if (complete && reader.answer().body.size() > 4096) abort();
            (void)reader.keepAlive();
        } catch (const HttpError&) {
        }
    }
    return 0;
}
