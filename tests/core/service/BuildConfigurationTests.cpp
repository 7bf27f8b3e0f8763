#include "service/BuildConfiguration.h"
#include "service/UpdateConfiguration.h"
#include "foundation/Json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brindlewick;

namespace {

// The scheme's spelling is tested on the text as written: QUrl would report it lower-cased.
TEST(BuildConfigurationUrl, RefusesEveryAddressThatBreaksTheHttpsRuleUnderEitherKey) {
  for (const char* text : {"http://reading.example",
                           "HTTPS://reading.example",
                           "ftp://reading.example",
                           "reading.example/api",
                           "//reading.example",
                           "https:///api",
                           "https:reading.example",
                           "https://reader@reading.example",
                           "https://reader:secret@reading.example",
                           "https://:secret@reading.example",
                           "https://@reading.example",
                           "https://reading.example/api?key=1",
                           "https://reading.example/?",
                           "https://reading.example/#top",
                           "https://reading.example#",
                           " https://reading.example",
                           "https://reading.example\n",
                           "https://reading example",
                           "https://reading.example/a b",
                           "https://reading.example:99999/",
                           "https://reading%zz.example/"}) {
    SCOPED_TRACE(text);
    try {
      BuildConfiguration::url(QJsonValue(QString::fromUtf8(text)));
      ADD_FAILURE() << "accepted";
    } catch (const ConfigurationError& error) {
      EXPECT_EQ(error.kind(), ConfigurationError::Kind::invalidURL);
      EXPECT_STREQ(error.what(),
                   "Build configuration requires HTTPS URLs without credentials, query, or fragment.");
    }
    for (const QString& key : {BuildConfiguration::apiBaseURLKey, BuildConfiguration::supportURLKey}) {
      EXPECT_THROW(BuildConfiguration(QJsonObject{{key, QString::fromUtf8(text)}}), ConfigurationError);
    }
  }
}

TEST(BuildConfigurationUrl, AbsentEmptyAndNonStringValuesMeanNoAddress) {
  for (const QJsonValue& value :
       {QJsonValue(QJsonValue::Undefined), QJsonValue(), QJsonValue(QString()), QJsonValue(true),
        QJsonValue(443), QJsonValue(QJsonArray{QStringLiteral("https://reading.example")}),
        QJsonValue(QJsonObject{{QStringLiteral("url"), QStringLiteral("x")}})})
    EXPECT_EQ(BuildConfiguration::url(value), std::nullopt) << value.type();
}

TEST(BuildConfigurationUrl, KeepsPortPathAndTrailingSlashAsWritten) {
  for (const char* text :
       {"https://reading.example:8443/api/", "https://reading.example/api", "https://reading.example",
        "https://127.0.0.1:4433/", "https://[::1]:4433/base/"}) {
    const auto url = BuildConfiguration::url(QJsonValue(QString::fromUtf8(text)));
    ASSERT_TRUE(url.has_value()) << text;
    EXPECT_EQ(url->toString().toStdString(), text);
  }
  // Host names are not case-sensitive; only the scheme's spelling is checked.
  EXPECT_TRUE(BuildConfiguration::url(QJsonValue(QStringLiteral("https://Reading.Example/"))).has_value());
}

TEST(BuildConfiguration, ReadsBothAddressesAndTheVersionOrTheirFallbacks) {
  const BuildConfiguration configuration(
      QJsonObject{{BuildConfiguration::apiBaseURLKey, QStringLiteral("https://reading.example/")},
                  {BuildConfiguration::supportURLKey, QStringLiteral("https://help.example/support")},
                  {BuildConfiguration::versionKey, QStringLiteral("2.3.4")},
                  {QStringLiteral("Unrelated"), 1}});
  EXPECT_EQ(configuration.apiBaseURL(), QUrl(QStringLiteral("https://reading.example/")));
  EXPECT_EQ(configuration.supportURL(), QUrl(QStringLiteral("https://help.example/support")));
  EXPECT_EQ(configuration.version(), QStringLiteral("2.3.4"));

  const BuildConfiguration odd(QJsonObject{{BuildConfiguration::apiBaseURLKey, QStringLiteral("")},
                                           {BuildConfiguration::versionKey, 2}});
  EXPECT_EQ(odd.apiBaseURL(), std::nullopt);
  EXPECT_EQ(odd.version(), QStringLiteral("0.0.1"));
  EXPECT_EQ(BuildConfiguration(QJsonObject{{BuildConfiguration::versionKey, QStringLiteral("")}}).version(),
            QString());
}

// The updater judges its entries itself: they are kept as written, a malformed one too, and
// nothing else comes with them.
TEST(BuildConfiguration, KeepsTheUpdateEntriesAsWrittenForTheUpdater) {
  const QJsonObject entries{{UpdateConfiguration::feedKey, QStringLiteral("http://not-https.example/feed")},
                            {UpdateConfiguration::publicKeyKey, 42}};
  QJsonObject values = entries;
  values.insert(BuildConfiguration::versionKey, QStringLiteral("1.0"));
  EXPECT_EQ(BuildConfiguration(values).updateEntries(), entries);
  EXPECT_TRUE(BuildConfiguration(QJsonObject{{BuildConfiguration::versionKey, QStringLiteral("1.0")}})
                  .updateEntries()
                  .isEmpty());
}

TEST(BuildConfigurationFile, RefusesMissingOversizedAndMalformedFilesNamingThePath) {
  QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("absent.json"));
  try {
    BuildConfiguration::fromFile(missing);
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const ConfigurationFileError& error) {
    EXPECT_TRUE(error.description().startsWith(
        QStringLiteral("The build configuration file %1 could not be read: ").arg(missing)))
        << error.what();
  }

  const QString large = folder.filePath(QStringLiteral("large.json"));
  QFile file(large);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"a\":\"" + QByteArray(70000, 'x') + "\"}");
  file.close();
  EXPECT_THROW(BuildConfiguration::fromFile(large), ConfigurationFileError);

  for (const QByteArray& bytes :
       {QByteArray(), QByteArray("not json"), QByteArray("[]"), QByteArray("\"x\""),
        QByteArray(R"({"BrindlewickAPIBaseURL":"https://a","BrindlewickAPIBaseURL":""})")})
    EXPECT_THROW(BuildConfiguration::fromJson(bytes, QStringLiteral("test")), ConfigurationFileError)
        << bytes.data();
  // A readable file with a bad address fails as the address, not as the file.
  EXPECT_THROW(
      BuildConfiguration::fromJson(R"({"BrindlewickSupportURL":"http://a.example"})", QStringLiteral("t")),
      ConfigurationError);
}

// The file the build wrote from its options is accepted and carries exactly those options.
TEST(BuildConfigurationFile, TheBuildsOwnFileCarriesItsOptions) {
  const BuildConfiguration configuration =
      BuildConfiguration::fromFile(QStringLiteral(BRINDLEWICK_CONFIGURATION_FILE));
  const QString api = QStringLiteral(BRINDLEWICK_CONFIGURED_API_BASE_URL);
  const QString support = QStringLiteral(BRINDLEWICK_CONFIGURED_SUPPORT_URL);
  EXPECT_EQ(configuration.apiBaseURL(), api.isEmpty() ? std::nullopt : std::optional(QUrl(api)));
  EXPECT_EQ(configuration.supportURL(), support.isEmpty() ? std::nullopt : std::optional(QUrl(support)));
  EXPECT_EQ(configuration.version(), QStringLiteral(BRINDLEWICK_CONFIGURED_VERSION));

  // The updater's pair is there exactly when the build set either half.
  QFile file(QStringLiteral(BRINDLEWICK_CONFIGURATION_FILE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject raw = Json::parseObject(file.readAll());
  const QString feed = QStringLiteral(BRINDLEWICK_CONFIGURED_UPDATE_FEED_URL);
  const QString key = QStringLiteral(BRINDLEWICK_CONFIGURED_UPDATE_PUBLIC_KEY);
  if (feed.isEmpty() && key.isEmpty()) {
    EXPECT_FALSE(raw.contains(QStringLiteral("SUFeedURL")));
    EXPECT_FALSE(raw.contains(QStringLiteral("SUPublicEDKey")));
  } else {
    EXPECT_EQ(raw.value(QStringLiteral("SUFeedURL")).toString(), feed);
    EXPECT_EQ(raw.value(QStringLiteral("SUPublicEDKey")).toString(), key);
  }
}

} // namespace
