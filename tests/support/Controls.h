#pragma once
// A window's controls as tests reach them: by object name, the way Qt's own
// tools do, so the windows keep their widgets to themselves.

#include <QWidget>
#include <QtGlobal>

// The child of window with this object name and type. A name the window
// does not have ends the run here, with both names, instead of a crash on
// a null pointer further on.
template <typename T> T* control(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(window.objectName()), T::staticMetaObject.className(), name);
    return found;
}
