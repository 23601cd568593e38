// The settings tab that names the server of the plan and case databases: read from and written to
// the settings file's section "工程表アシスト", the typed values checked, the password kept only
// in the secret store.
#include "core/app/AssistServerForm.h"
#include "core/common/Cp932.h"
#include "core/settings/IniFile.h"

#include <gtest/gtest.h>
#include <map>

namespace kivora {
namespace {

// Keeps secrets in a map; available sets what Available() reports, and Write always succeeds.
class MemorySecrets : public ISecretStore {
public:
    bool available = true;
    std::map<std::string, std::string> secrets;
    bool Available() override { return available; }
    std::optional<std::string> Read(const std::string& key) override {
        const auto at = secrets.find(key);
        return at == secrets.end() ? std::nullopt : std::optional(at->second);
    }
    bool Write(const std::string& key, const std::string& secret) override {
        secrets[key] = secret;
        return true;
    }
    void Remove(const std::string& key) override { secrets.erase(key); }
};

TEST(AssistServerForm, ReadsEditsAndKeepsThePasswordOutOfTheFile) {
    TIniFile file =
        TIniFile::FromBytes(Utf8ToCp932("[工程表アシスト]\r\nHOST= db.example \r\nDATABASE=plans\r\nUSERID=kim\r\n"));
    MemorySecrets store;
    const TAssistServer named{"db.example", "", "plans", "kim"};
    // The password is stored under the key of the server it belongs to.
    store.secrets[named.SecretKey()] = "old";
    TAssistServerForm form(file, &store);
    EXPECT_EQ(form.Server(), named);
    EXPECT_EQ(form.Password(), "old");
    EXPECT_TRUE(form.SecretStoreAvailable());

    form.Server().port = "5433";
    form.SetPassword("n3w;pass");
    EXPECT_EQ(form.Validate(), "");
    form.Confirm(file, &store);
    EXPECT_EQ(file.ReadString("工程表アシスト", "PORT"), "5433");
    // The password must not appear anywhere in the file's bytes.
    EXPECT_EQ(file.Bytes().find("n3w"), std::string::npos);
    // The password moves with the server it belongs to.
    const TAssistServer moved{"db.example", "5433", "plans", "kim"};
    // Only one entry is left, under the key of the server with port 5433; the entry under the old
    // key is gone.
    EXPECT_EQ(store.secrets, (std::map<std::string, std::string>{{moved.SecretKey(), "n3w;pass"}}));
    EXPECT_EQ(ReadAssistServer(file).Url(), "postgresql://kim@db.example:5433/plans");

    // No host: the files beside the program again, and no password kept.
    TAssistServerForm cleared(file, &store);
    cleared.Server().host = "";
    EXPECT_EQ(cleared.Validate(), "");
    cleared.Confirm(file, &store);
    EXPECT_FALSE(ReadAssistServer(file).Named());
    EXPECT_TRUE(store.secrets.empty());
}

TEST(AssistServerForm, RefusesABadPortAndAServerWithoutDatabase) {
    // Ports 0 and 65536 and a non-digit port are refused, a database of only a full-width space
    // counts as missing, and an all-empty server or a port of 65535 with spaces passes.
    const struct {
        TAssistServer server;
        std::string_view error;
    } cases[] = {
        {{"h", "0", "d", ""}, TAssistServerForm::kPortError},
        {{"h", "65536", "d", ""}, TAssistServerForm::kPortError},
        {{"h", "54x", "d", ""}, TAssistServerForm::kPortError},
        {{"h", "", "　", ""}, TAssistServerForm::kDatabaseError},
        {{"", "", "", ""}, ""},
        {{"h", " 65535 ", "d", ""}, ""},
    };
    for (const auto& c : cases) {
        // No secret store here; validation does not need one.
        TAssistServerForm form(TIniFile{}, nullptr);
        form.Server() = c.server;
        EXPECT_EQ(form.Validate(), c.error) << c.server.host << "|" << c.server.port << "|" << c.server.database;
    }
}

TEST(AssistServerForm, WithoutASecretStoreNothingHoldsThePassword) {
    TIniFile file;
    MemorySecrets store;
    // With the store unavailable, the password should reach neither the store nor the file.
    store.available = false;
    TAssistServerForm form(file, &store);
    EXPECT_FALSE(form.SecretStoreAvailable());
    form.Server() = {"db", "", "plans", "kim"};
    form.SetPassword("secret");
    form.Confirm(file, &store);
    EXPECT_TRUE(store.secrets.empty());
    EXPECT_EQ(file.Bytes().find("secret"), std::string::npos);
}

TEST(AssistServer, UrlEncodesItsParts) {
    // The "@" of the user name and the UTF-8 bytes of the database name are percent-encoded, and
    // an IPv6 host is put in brackets.
    EXPECT_EQ((TAssistServer{"db.example", "", "工程", "a@b"}).Url(),
              "postgresql://a%40b@db.example/%E5%B7%A5%E7%A8%8B");
    EXPECT_EQ((TAssistServer{"::1", "5432", "p", ""}).Url(), "postgresql://[::1]:5432/p");
}

} // namespace
} // namespace kivora
