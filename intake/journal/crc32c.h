// CRC-32C (Castagnoli), the checksum of the intake journal's records: it
// tells a record torn by a crash or damaged on disk from a whole one.
#ifndef QV_INTAKE_JOURNAL_CRC32C_H_
#define QV_INTAKE_JOURNAL_CRC32C_H_

#include <cstdint>
#include <string_view>

namespace qv {

// The CRC-32C of `data`; Crc32c("123456789") is 0xE3069283.
uint32_t Crc32c(std::string_view data);

}  // namespace qv

#endif  // QV_INTAKE_JOURNAL_CRC32C_H_
