#include "forms/newsletter.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

#include "foundation/hx_string_tools.h"

// The suffix is set by the build (-DVEXLO_NEWSLETTER_HASH_SUFFIX=u\"...\"),
// as the data files' passwords are; it must match the web service's.
#ifndef VEXLO_NEWSLETTER_HASH_SUFFIX
#define VEXLO_NEWSLETTER_HASH_SUFFIX u"q7Rz4"
#endif
static_assert(sizeof(VEXLO_NEWSLETTER_HASH_SUFFIX) / sizeof(char16_t) == 6,
              "the newsletter's hash suffix has 5 characters");

QString NewsletterHashSuffix() {
    return QString::fromUtf16(VEXLO_NEWSLETTER_HASH_SUFFIX);
}

QString NewsletterHash(const QString& Email) {
    return SHA1(Email + NewsletterHashSuffix());
}

QString NewsletterRequestUrl(const QString& Base, const QString& Email, int Type) {
    QUrl url(Base + QStringLiteral("services/app_joinnewsletter.php"));
    QUrlQuery query;
    // Handed over already encoded: the query keeps a percent sequence as it is.
    query.addQueryItem(QStringLiteral("em"), QString::fromLatin1(QUrl::toPercentEncoding(Email, "@")));
    query.addQueryItem(QStringLiteral("type"), QString::number(Type));
    query.addQueryItem(QStringLiteral("hash"), NewsletterHash(Email));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool NewsletterServiceAllowed(const QString& Url) {
    const QUrl url(Url, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
