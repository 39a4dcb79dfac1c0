// qvcipher: turns a database password into the stored form that storage
// option records hold (and back), for operators who write setup records.
//
//   qvcipher PASSWORD             prints the stored form, stamped with now
//   qvcipher --stamp TEXT PASSWORD  uses TEXT (at most 19 characters) as stamp
//   qvcipher --decipher STORED    prints the clear password of a stored form
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/env/posix_env.h"
#include "storage/stored_password.h"
#include "storage/text_cipher.h"
#include "text/formatter.h"
#include "text/time_value.h"

namespace {

int Usage() {
  std::fputs(
      "usage: qvcipher [--stamp TEXT] PASSWORD\n"
      "       qvcipher --decipher STORED\n"
      "Prints the stored (enciphered, Base64) form of a database password for a\n"
      "storage option record, or the clear password of a stored form.\n",
      stderr);
  return 2;
}

int Encipher(std::string_view password, std::string_view stamp) {
  std::string stored;
  if (!qv::EncipherPassword(qv::TTextCipher(), password, stamp, stored)) {
    std::fputs("qvcipher: a password holds at most 29 characters and no \":\"\n", stderr);
    return 1;
  }
  std::printf("%s\n", stored.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--decipher") {
    std::printf("%s\n", qv::DecipherStoredPassword(qv::TTextCipher(), argv[2]).c_str());
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "--stamp") return Encipher(argv[3], argv[2]);
  if (argc == 2 && argv[1][0] != '-') {
    return Encipher(argv[1], qv::FormatText("%j", qv::PosixEnv()->Now()));
  }
  return Usage();
}
