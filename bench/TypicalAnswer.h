#pragma once
// A typical lookup answer of 2 KB, shared by the benchmark programs.

#include <QByteArray>

namespace nifcheck {

inline QByteArray twoKilobytesOfRecords()
{
    QByteArray body = R"({"result":"success","records":{"123456789":{"nif":123456789,)"
                      R"("title":"Empresa Exemplo, Lda","address":"Rua do Exemplo, 1",)"
                      R"("pc4":"1000","pc3":"001","city":"Lisboa","activity":"",)"
                      R"("contacts":{"email":"geral@exemplo.pt","phone":"210000000",)"
                      R"("website":"www.exemplo.pt","fax":""},"notes":")";
    body += QByteArray(2048 - body.size() - 4, 'x');
    body += R"("}}})";
    return body;
}

} // namespace nifcheck
