#pragma once
// A maker program folder in a temporary directory (with its bg.jpg), the
// settings store in a private place, and small photos made on demand.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "TestSettings.h"

class ProgramFolder {
public:
    explicit ProgramFolder(bool withBackground = true)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Orvella"));
        QDir().mkpath(photoDir());
        if (withBackground)
            picture(path() + QStringLiteral("bg.jpg"), QSize(64, 48), QColor(20, 40, 160));
    }

    // With a trailing separator, as the document keeps it.
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString photoDir() const { return dir_.path() + QStringLiteral("/photos/"); }
    const PrivateSettings& settings() const { return settings_; }

    // A picture of one colour; the format follows the file's extension.
    static QString picture(const QString& file, const QSize& size, const QColor& colour)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        img.save(file, nullptr, 95);
        return file;
    }
    QString photo(const QString& name, const QSize& size = QSize(40, 30), const QColor& colour = Qt::gray) const
    {
        return picture(photoDir() + name, size, colour);
    }

private:
    PrivateSettings settings_;
    QTemporaryDir dir_;
};
