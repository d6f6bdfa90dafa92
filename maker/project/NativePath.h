#pragma once
// File names as the system holds them: bytes. Qt reads them as UTF-8 and
// turns a byte that is no UTF-8 into U+FFFD, which names another file, so
// a photo from an old archive would be lost at the next save. Here such a
// byte is kept as a lone surrogate (U+DC80 + byte - 0x80) and comes back
// exactly; everything else is plain UTF-8, as Qt has it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace NativePath {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView path);
// False when the path keeps bytes that are no UTF-8: Qt's own file classes
// cannot open it.
bool isText(QStringView path);
// For people: each kept byte shown as U+FFFD.
QString readable(QStringView path);

} // namespace NativePath
