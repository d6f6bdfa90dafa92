/*
 * Turns a file name's bytes into a QString and back. Well-formed UTF-8 decodes as usual, and each
 * byte that starts no well-formed sequence becomes the lone surrogate U+DC00 plus that byte, which
 * encode writes back as the byte. encode, isText and readable all find kept characters the same
 * way. Each passes over one that follows a high surrogate, where it is the low half of a real
 * character.
 */
#include "project/NativePath.h"

namespace {

constexpr char16_t kKeptBase = 0xDC00; // + a byte from 0x80 to 0xFF

bool isKept(char16_t c)
{
    return c >= kKeptBase + 0x80 && c <= kKeptBase + 0xFF;
}

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or 0.
int sequenceLength(const unsigned char* p, qsizetype n)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and leads from 0xF5 up
    // reach the last else and give 0.
    if (b >= 0xC2 && b <= 0xDF)
        len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        // E0 A0 80 (U+0800) passes: lo is 0xA0, p[1] is 0xA0 and p[2] is a continuation, so the
        // length is 3. E0 80 80, an overlong NUL, fails at p[1].
        len = 3;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    } else
        return 0;
    // n < len catches a sequence cut off at the end of the name.
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (int i = 2; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return len;
}

} // namespace

namespace NativePath {

QString decode(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const int len = sequenceLength(p + i, n - i);
        // 0xE9 followed by 'x' gives U+DCE9 then 'x': 'x' is below lo, so 0xE9 is kept alone and
        // the walk resumes at 'x'.
        if (len == 0) {
            out += QChar(char16_t(kKeptBase + p[i]));
            ++i;
            continue;
        }
        out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), len);
        i += len;
    }
    return out;
}

QByteArray encode(QStringView path)
{
    if (isText(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 3);
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += path.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // A kept byte stands alone: after a high surrogate it would be half
        // of a character instead.
        if (isKept(c) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode()))) {
            flush(i);
            out += char(c - kKeptBase);
            runStart = i + 1;
        }
    }
    flush(path.size());
    return out;
}

bool isText(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isKept(path.at(i).unicode()) && !(i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode())))
            return false;
    return true;
}

QString readable(QStringView path)
{
    if (isText(path))
        return path.toString();
    QString out = path.toString();
    for (qsizetype i = 0; i < out.size(); ++i)
        if (isKept(out.at(i).unicode()) && !(i > 0 && out.at(i - 1).isHighSurrogate()))
            out[i] = QChar::ReplacementCharacter;
    return out;
}

} // namespace NativePath
