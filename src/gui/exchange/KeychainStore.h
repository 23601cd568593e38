#pragma once
// The desktop's secret store (Secret Service, KWallet, the Windows credential store) through
// QtKeychain. Where the program is built without it, no store answers.
#include "core/exchange/mail/MailSettings.h"

#include <optional>

namespace kivora {

class TKeychainStore : public ISecretStore {
public:
    bool Available() override;
    std::optional<std::string> Read(const std::string& key) override;
    bool Write(const std::string& key, const std::string& secret) override;
    void Remove(const std::string& key) override;

private:
    std::optional<bool> available_;
};

} // namespace kivora
