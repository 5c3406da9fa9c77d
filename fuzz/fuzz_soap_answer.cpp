// An answer of the identity service: the envelope reader, with and without the result's inner
// XML, and the fault reader.
#include "FuzzSupport.h"

#include "identity_service/ServiceSoap.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapError.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn;
    const QByteArray answer = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool inner : {false, true}) {
        try {
            (void)soap::readAnswer(answer, kps::kServiceNamespace, QStringLiteral("TCKimlikNoSorgula"),
                                   inner);
        } catch (const soap::SoapError&) {
        }
    }
    QString code, text;
    (void)soap::readFault(answer, &code, &text);
    return 0;
}
