// SPDX-License-Identifier: GPL-3.0-or-later
// The facade's name conversions on any text: none may crash, the pure ones may not throw, and
// dotted and full names convert into each other and back where both forms can hold the name.
#include "FuzzSupport.h"

#include "directory/ndk_u.h"
#include "platform/core/Errors.h"
#include "platform/network/embedded/EmbeddedNetwork.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#ifndef VELMORA_DEMO_NETWORK
#error "VELMORA_DEMO_NETWORK names the demo network description"
#endif

namespace {

// One facade on the demo network for the whole run; the conversions under test read only its
// cached tree root, the short name and the volume path parsing ask its controls.
TNDK& Ndk()
{
    static TNDK* ndk = [] {
        QFile demo(QStringLiteral(VELMORA_DEMO_NETWORK));
        FUZZ_CHECK(demo.open(QIODevice::ReadOnly));
        auto backend = CreateEmbeddedNetwork(FuzzTempRoot() + QStringLiteral("/names"), demo.readAll(),
                                             QStringLiteral("bauer.Lehrer.SCHULE"));
        auto* n = new TNDK(backend);
        n->CachedTreeRoot = n->TreeRoot();
        FUZZ_CHECK(n->CachedTreeRoot.startsWith(QLatin1String("NDS:\\\\")));
        return n;
    }();
    return *ndk;
}

const QChar kBackslash = QLatin1Char('\\');

void CheckDottedAndFull(TNDK& ndk, const QString& text)
{
    const QString root = ndk.TreeRoot();
    if (text.contains(QLatin1Char('.')))
        FUZZ_CHECK(TNDK::FullNameToDN(text) == text);
    if (text.contains(kBackslash))
        FUZZ_CHECK(ndk.DNToFullName(text) == text);
    else
        FUZZ_CHECK(ndk.DNToFullName(text).startsWith(root));

    // The levels of the text, as a dotted name and as a full name of the same object.
    QStringList levels;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[.\\\\]")), Qt::SkipEmptyParts))
        levels.prepend(part);
    if (levels.isEmpty() || root.contains(QLatin1Char('.')))
        return;
    QStringList dotted = levels;
    std::reverse(dotted.begin(), dotted.end());
    const QString dn = dotted.join(QLatin1Char('.'));
    const QString full = root + kBackslash + levels.join(kBackslash);
    FUZZ_CHECK(ndk.DNToFullName(dn) == full);
    FUZZ_CHECK(ndk.DNToFullName(QLatin1Char('.') + dn) == full);
    FUZZ_CHECK(TNDK::FullNameToDN(full) == dn);
    FUZZ_CHECK(TNDK::FullNameToDN(ndk.DNToFullName(dn)) == dn);
}

void CheckServerVolume(const QString& text)
{
    const QString sv = TNDK::ServerVolumeOf(text);
    FUZZ_CHECK(text.startsWith(sv));
    FUZZ_CHECK(sv.count(kBackslash) <= 3);
    if (text.count(kBackslash) >= 4) {
        FUZZ_CHECK(sv.count(kBackslash) == 3);
        FUZZ_CHECK(text.at(sv.size()) == kBackslash);
    }
}

void CheckClassCode(const QString& text)
{
    const int code = TNDK::ClassCode(text);
    FUZZ_CHECK(code >= 0 && code <= 10);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        FUZZ_CHECK(TNDK::ClassCode(text.toLower()) == code && TNDK::ClassCode(text.toUpper()) == code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TNDK& ndk = Ndk();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TNDK::FullNameToDN(text);
    CheckDottedAndFull(ndk, text);
    CheckServerVolume(text);
    CheckClassCode(text);

    int rights = 0;
    std::memcpy(&rights, data, std::min(size, sizeof rights));
    const QString letters = TNDK::EffectiveRightsText(rights);
    FUZZ_CHECK(letters.size() == 7);
    for (int i = 0; i < 7; ++i)
        FUZZ_CHECK(letters[i] == QLatin1Char('-') || letters[i] == QLatin1String("RWCEMFA")[i]);

    try {
        const QString unc = ndk.ToUncPath(text);
        if (text.startsWith(QLatin1String("\\\\")))
            FUZZ_CHECK(unc == text);
        else
            FUZZ_CHECK(unc.startsWith(QLatin1String("\\\\")));
    } catch (const EVelmoraError&) {
        FUZZ_CHECK(!text.startsWith(QLatin1String("\\\\")));
    }
    try {
        ndk.GetShortName(text);
    } catch (const EVelmoraError&) {
    }
    return 0;
}
