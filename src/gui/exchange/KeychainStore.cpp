/*
 * Stores, reads and deletes secrets in the desktop's keychain under one service name, through
 * QtKeychain when it is built in; without it, every call reports that there is no store. Each call
 * starts a QtKeychain job and waits for it in Run. Available() probes once and caches the answer
 * in available_.
 */
#include "gui/exchange/KeychainStore.h"

#include <QEventLoop>
#include <QString>

#ifdef KIVORA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace kivora {
namespace {

#ifdef KIVORA_HAVE_KEYCHAIN
constexpr const char* kService = "Kivora";

// Runs a job to its end with a local event loop (the jobs answer asynchronously).
template <typename Job> QKeychain::Error Run(Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the stack here, so it must not delete itself after finishing.
    job.setAutoDelete(false);
    // Never the plain-text fallback: a password stored in the clear is what the store is for avoiding.
    job.setInsecureFallback(false);
    job.start();
    // Blocks until finished quits the loop, while other events keep being handled.
    loop.exec();
    return job.error();
}
#endif

} // namespace

bool TKeychainStore::Available() {
#ifdef KIVORA_HAVE_KEYCHAIN
    if (!available_) {
        QKeychain::ReadPasswordJob probe(QString::fromLatin1(kService));
        probe.setKey(QStringLiteral("kivora-probe"));
        const QKeychain::Error e = Run(probe);
        // A missing entry still counts as available: the store answered, which is all the probe
        // asks.
        available_ = e == QKeychain::NoError || e == QKeychain::EntryNotFound;
    }
    return *available_;
#else
    return false;
#endif
}

std::optional<std::string> TKeychainStore::Read(const std::string& key) {
#ifdef KIVORA_HAVE_KEYCHAIN
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromStdString(key));
    // Any failure, a missing key included, reads as no secret.
    if (Run(job) != QKeychain::NoError) return std::nullopt;
    return job.textData().toStdString();
#else
    (void)key;
    return std::nullopt;
#endif
}

bool TKeychainStore::Write(const std::string& key, const std::string& secret) {
#ifdef KIVORA_HAVE_KEYCHAIN
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromStdString(key));
    job.setTextData(QString::fromStdString(secret));
    return Run(job) == QKeychain::NoError;
#else
    (void)key;
    (void)secret;
    return false;
#endif
}

void TKeychainStore::Remove(const std::string& key) {
#ifdef KIVORA_HAVE_KEYCHAIN
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(QString::fromStdString(key));
    // Errors are ignored, so removing a key that is not there is not reported.
    Run(job);
#else
    (void)key;
#endif
}

} // namespace kivora
