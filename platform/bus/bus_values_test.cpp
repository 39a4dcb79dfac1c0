/*
 * Checks the conversions by round trips: texts of each nonzero byte, records of each element kind,
 * the null record and narrow integer types. It then checks that the setup method names and
 * interface match the generated proxy, and that names, paths and --as words resolve.
 */
#include "platform/bus/bus_values.h"

#include <gtest/gtest.h>

#include <QMetaMethod>

#include "platform/bus/bus_names.h"
#include "platform/bus/qt_setup_application.h"
#include "setup_proxy.h"

namespace qv {
namespace {

TEST(BusValuesTest, EveryByteOfATextTravelsUnchanged) {
  std::string bytes;
  // The loop covers bytes 1 to 255, so every high byte goes through the Latin-1 mapping and back.
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  EXPECT_EQ(FromBusText(ToBusText(bytes)), bytes);
}

TEST(BusValuesTest, RecordsKeepTheirElements) {
  TSetupArray array{std::string("QV\xe9"), int64_t{7}, int64_t{-5000000000LL}, 2.5, true,
                    TSetupVariant{}};
  TSetupRecordAnswer back = FromBusRecord(ToBusRecord(array));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), array.size());
  for (size_t i = 0; i < array.size(); ++i) EXPECT_EQ((*back)[i], array[i]) << i;
}

TEST(BusValuesTest, TheNullRecordIsTheEmptyArray) {
  EXPECT_TRUE(ToBusRecord(std::nullopt).isEmpty());
  EXPECT_FALSE(FromBusRecord(QVariantList()).has_value());
}

TEST(BusValuesTest, SmallIntegersOfAnyWidthConvert) {
  QVariantList record{QVariant::fromValue<uchar>(200), QVariant::fromValue<ushort>(60000),
                      QVariant::fromValue<uint>(4000000000u), QVariant::fromValue<short>(-2)};
  TSetupRecordAnswer back = FromBusRecord(record);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)[0], TSetupVariant(int64_t{200}));
  EXPECT_EQ((*back)[1], TSetupVariant(int64_t{60000}));
  // 4000000000 arrives as uint, which is above INT32_MAX, and is still read whole through
  // toLongLong.
  EXPECT_EQ((*back)[2], TSetupVariant(int64_t{4000000000LL}));
  EXPECT_EQ((*back)[3], TSetupVariant(int64_t{-2}));
}

// The setup methods called by name must be those of the contract.
TEST(BusNamesTest, SetupMethodNamesAreInTheContract) {
  const QMetaObject& meta = TSetupProxy::staticMetaObject;
  const TSetupMethod methods[] = {
      TSetupMethod::kGeneralSetup,    TSetupMethod::kVUZUvororSetup,
      TSetupMethod::kDecoderSetup,    TSetupMethod::kMuxSetup,
      TSetupMethod::kDataServerSetup, TSetupMethod::kRuraDodudGroupSetup,
      TSetupMethod::kZLinkSetup};
  for (TSetupMethod method : methods) {
    bool found = false;
    // Only methods from methodOffset onward are searched, which are those the proxy class declares
    // itself.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
      // found is OR-ed across all the methods, so one matching name anywhere is enough.
      found = found || meta.method(i).name() == SetupMethodName(method);
    }
    EXPECT_TRUE(found) << SetupMethodName(method);
  }
  EXPECT_EQ(QString::fromLatin1(TSetupProxy::staticInterfaceName()),
            QLatin1String(kSetupInterface));
}

TEST(BusNamesTest, NamesAndPaths) {
  EXPECT_EQ(FamilyBusName(TFamilyApp::kMBRtu), QLatin1String("net.quvanet.QVMBRtu"));
  EXPECT_EQ(BusObjectPath(FamilyBusName(TFamilyApp::kSetup)),
            QLatin1String("/net/quvanet/QVSetup"));
  TFamilyApp app = TFamilyApp::kSetup;
  EXPECT_TRUE(AcquisitionAppByWord(QStringLiteral("MDecode"), app));
  EXPECT_EQ(app, TFamilyApp::kMDecode);
  // setup is a family program but not an acquisition one, so the word is refused and app keeps
  // kMDecode.
  EXPECT_FALSE(AcquisitionAppByWord(QStringLiteral("setup"), app));
  EXPECT_EQ(FamilyProgramName(TFamilyApp::kMBRtu), "qvmbrtu");
}

}  // namespace
}  // namespace qv
