/*
 * Checks the Base64 codec against known vectors and bad input, and the running-key cipher's round
 * trip. It also checks the stored-password form: its fixed block size, how stamps are cut, which
 * passwords are refused and the empty result from unreadable stored forms.
 */
#include "storage/stored_password.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/base64.h"
#include "storage/text_cipher.h"

namespace qv {
namespace {

TEST(Base64, KnownVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(EncodeBase64(bytes), text);
    std::string decoded;
    EXPECT_TRUE(DecodeBase64(text, decoded)) << text;
    EXPECT_EQ(decoded, bytes);
  }
  // Every byte value from 0 to 255 must survive encoding and then decoding.
  const std::string all_bytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  std::string decoded;
  EXPECT_TRUE(DecodeBase64(EncodeBase64(all_bytes), decoded));
  EXPECT_EQ(decoded, all_bytes);
}

TEST(Base64, RejectsBadText) {
  for (const char* text : {"Zg=", "Zg", "Z===", "Zm9v!", "=Zm9", "Zg==Zm9v", "Zm9v\x80"}) {
    // The output starts as "stale" so the test proves that a failed decode empties it rather than
    // leaving it untouched.
    std::string decoded = "stale";
    EXPECT_FALSE(DecodeBase64(text, decoded)) << text;
    EXPECT_TRUE(decoded.empty()) << text;
  }
  std::string decoded;
  EXPECT_TRUE(DecodeBase64("Zm9v\r\nYmFy", decoded)) << "line breaks are ignored";
  EXPECT_EQ(decoded, "foobar");
}

TEST(TextCipher, RunningKeyFeedsTheEncipheredByte) {
  const TTextCipher cipher;
  // 'A' ^ (47195 >> 8) = 0xF9; the key becomes ((47195 + 0xF9) * 36721 + 18433)
  // mod 65536 = 0x0215, so 'B' ^ 0x02 = 0x40.
  EXPECT_EQ(cipher.Encipher("AB"), "\xF9\x40");
  EXPECT_EQ(cipher.Decipher("\xF9\x40"), "AB");
  // Built with an explicit length of 16 so the embedded zero byte and the bytes after it stay in
  // the string.
  const std::string text("pass:word\0\xFF tail", 16);
  EXPECT_EQ(cipher.Decipher(cipher.Encipher(text)), text);
  EXPECT_NE(cipher.Encipher(text), text);
}

TEST(StoredPassword, RoundTrips) {
  const TTextCipher cipher;
  // Covers an empty password, a long password near the 29-byte limit and an empty stamp.
  const std::pair<const char*, const char*> cases[] = {
      {"s3cret", "12/31/2003 23:59:05"},
      {"", "stamp"},
      {"a-much-longer-password-29chr", "12/31/2003 23:59:05"},
      {"pw", ""},
  };
  for (const auto& [password, stamp] : cases) {
    std::string stored;
    ASSERT_TRUE(EncipherPassword(cipher, password, stamp, stored)) << password;
    std::string block;
    ASSERT_TRUE(DecodeBase64(stored, block));
    EXPECT_EQ(block.size(), kStoredPasswordBlock);
    EXPECT_EQ(DecipherStoredPassword(cipher, stored), password);
  }
}

TEST(StoredPassword, StampIsCutToTheBlock) {
  const TTextCipher cipher;
  std::string stored;
  ASSERT_TRUE(EncipherPassword(cipher, "abc", "0123456789012345678901234", stored));
  std::string block;
  ASSERT_TRUE(DecodeBase64(stored, block));
  EXPECT_EQ(cipher.Decipher(block), std::string("abc:0123456789012345678") + std::string(7, '\0'));
}

TEST(StoredPassword, RefusesWhatCannotComeBack) {
  const TTextCipher cipher;
  std::string stored = "stale";
  EXPECT_FALSE(EncipherPassword(cipher, "a:b", "", stored));
  EXPECT_TRUE(stored.empty());
  // 30 bytes leaves no room for the colon, while 29 bytes is the longest password accepted.
  EXPECT_FALSE(EncipherPassword(cipher, std::string(30, 'x'), "", stored));
  EXPECT_TRUE(EncipherPassword(cipher, std::string(29, 'x'), "", stored));
}

TEST(StoredPassword, BadStoredFormsGiveAnEmptyPassword) {
  const TTextCipher cipher;
  // Not Base64, empty, and a block that deciphers without ":".
  for (const char* stored : {"not base64!", "", "QUJD"}) {
    EXPECT_EQ(DecipherStoredPassword(cipher, stored), "") << stored;
  }
}

TEST(StoredPassword, ShortBlocksArePaddedWithZeros) {
  const TTextCipher cipher;
  // Only 3 enciphered bytes are stored. Deciphering the zero-padded block still gives "pw:" first,
  // because each byte's key depends only on the bytes before it.
  const std::string block = cipher.Encipher("pw:");
  EXPECT_EQ(DecipherStoredPassword(cipher, EncodeBase64(block)), "pw");
}

}  // namespace
}  // namespace qv
