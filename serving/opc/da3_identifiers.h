// The server's own identifiers (its type library's classes and interfaces)
// and the two interfaces without methods that it declares.
#ifndef QV_SERVING_OPC_DA3_IDENTIFIERS_H_
#define QV_SERVING_OPC_DA3_IDENTIFIERS_H_

#include "serving/opc/opc_interfaces.h"

namespace qv::opc {

inline constexpr GUID LIBID_QVRuraDodud = {
    0xC2E5B0D7, 0x8836, 0x4EAF, {0xA5, 0x6D, 0x5A, 0x39, 0x46, 0xBF, 0x57, 0x76}};
inline constexpr IID IID_IDA3 = {
    0xEDB2EBA5, 0xB344, 0x46F1, {0x9A, 0x46, 0x54, 0x95, 0xCB, 0xC4, 0x4F, 0xE0}};
inline constexpr CLSID CLSID_DA3 = {
    0x74FDCB6C, 0x924C, 0x40EA, {0xA8, 0x48, 0x5D, 0x7B, 0x02, 0xC1, 0x15, 0x45}};
inline constexpr IID DIID_DA3Unknown = {
    0x5AB8290A, 0x8B3F, 0x44FF, {0x8E, 0x02, 0xA6, 0x3D, 0xE4, 0x34, 0xAC, 0xD4}};
inline constexpr IID IID_IOPCGroup = {
    0xFA4380E5, 0x50AF, 0x429B, {0xAF, 0x94, 0x4A, 0xDF, 0x77, 0xDD, 0x5F, 0x55}};
inline constexpr CLSID CLSID_OPCGroup = {
    0x9D4349B0, 0xAD92, 0x46D7, {0xA1, 0xB6, 0x47, 0x57, 0x76, 0x8F, 0xE3, 0xA7}};

inline constexpr const char* kDA3ProgID = "Kelvaro.QVRuraDodudDA";
inline constexpr const char* kDA3Description = "QVRuraDodud Data Access Server Version 1.0";
inline constexpr const char* kDA3Vendor = "Kelvaro Corporation";
inline constexpr const char* kDA3CategoryDescription = "QVRuraDodud OPC Data Access";

// The dual interface of the server class; only the IDispatch methods.
class IDA3 : public IDispatch {
 protected:
  ~IDA3() = default;
};

// The group class's own interface; no methods.
class IOPCGroup : public IUnknown {
 protected:
  ~IOPCGroup() = default;
};

}  // namespace qv::opc

#endif  // QV_SERVING_OPC_DA3_IDENTIFIERS_H_
