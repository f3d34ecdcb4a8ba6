#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef FQ_TEST_GUI
#include <QApplication>
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// Every test process gets its own home, data and config folders, so settings, config.ini and
// logs never reach the real home folder.
int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/fq-test-XXXXXX"));
    const QByteArray path = home.path().toLocal8Bit();
    setenv("FQ_TEST_HOME", path.constData(), 1);
    setenv("HOME", path.constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/cache").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").constData(), 1);
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    // The desktop keyring belongs to the real home as well: only the keyring tests keep the session
    // bus that tests/common/under-keyring started for them.
    if (!getenv("FQ_TEST_KEYRING")) {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        QDir().mkpath(home.path() + QStringLiteral("/run"));
        QFile::setPermissions(home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", (path + "/run").constData(), 1);
    }
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
#ifdef FQ_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell"));
    QCoreApplication::setApplicationName(QStringLiteral("Ferroquill"));
    return RUN_ALL_TESTS();
}
