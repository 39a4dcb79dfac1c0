// The texts behind GetErrorString: the OPC codes' own table, then the
// system texts of the other codes the server returns.
#ifndef QV_SERVING_OPC_OPC_ERROR_TEXT_H_
#define QV_SERVING_OPC_OPC_ERROR_TEXT_H_

#include <string>

#include "serving/com/com_base.h"

namespace qv::opc {

// The text of a code; system texts lose their trailing blanks, line ends
// and dots. Empty for a code nobody knows.
std::string OpcErrorText(qv::com::HRESULT code);

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_OPC_ERROR_TEXT_H_
