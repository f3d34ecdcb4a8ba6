#pragma once

#include <QString>

#include <optional>

// The desktop's Secret Service keyring (GNOME Keyring, KWallet) through QtKeychain: the one place
// that speaks to it. The rest of the program gets, puts and removes the secret of one logon by its
// account key under the service name kKeyringService.
//
// Every call waits at most AnswerTimeoutMs for the keyring's answer: in command-line mode a dead
// session bus, or a locked keyring that would show an unlock prompt nobody sees, ends in an error
// instead of a wait. Calls need a running Qt application object (the keyring answers through its
// event loop).
class TKeyring {
public:
    static constexpr const char* kKeyringService = "Ferroquill";
    static constexpr int kRunTimeoutMs = 10000;
    // The window waits long enough for the user to answer the keyring's unlock prompt.
    static constexpr int kPromptTimeoutMs = 120000;
    static int AnswerTimeoutMs();
    static void SetAnswerTimeoutMs(int milliseconds);

    // The stored secret; no value when the keyring holds none for the account. Raises TException
    // with the keyring's reason when no keyring answers.
    static std::optional<QString> Get(const QString& service, const QString& account);
    // Stores (or replaces) the secret. Raises with the keyring's reason when it cannot.
    static void Put(const QString& service, const QString& account, const QString& secret);
    // Removes the entry; an entry that is not there is no fault. Raises when no keyring answers.
    static void Remove(const QString& service, const QString& account);
    // Whether a keyring (a Secret Service or KWallet) is on the session bus or started by it on
    // demand, asked once per process without unlocking anything (the window preselects the keyring
    // with it).
    static bool Answers();
};
