#pragma once

// The screenshot programs' one step: show a window, let it lay out, grab it into folder/name.png
// and print the file's name (or why it could not be written).

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <cstdio>

inline void SaveWindowPicture(QWidget& window, const QString& folder, const QString& name)
{
    window.show();
    QCoreApplication::processEvents();
    const QString file = folder + u'/' + name + QStringLiteral(".png");
    if (!window.grab().save(file))
        std::fprintf(stderr, "Can not write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}
