#pragma once
// The newsletter request of the tutorial: one GET of the web service's
// "services/app_joinnewsletter.php" with the address, the kind of mail asked
// for and a hash the service checks. An address is personal data: it goes
// only to an https service, or to one on this computer (loopback).
#include <QString>

// The kinds of mail: new versions only, or other information too.
constexpr int kNewsletterVersionsOnly = 101;
constexpr int kNewsletterAllMails = 102;

// The 5 characters the service appends to an address before it hashes it
// (a value of the build).
QString NewsletterHashSuffix();
// SHA-1 (40 lower-case hexadecimal digits) of Email and the suffix, over
// their ANSI bytes.
QString NewsletterHash(const QString& Email);
// Base (ending with "/") + "services/app_joinnewsletter.php" with the query
// "em", "type" and "hash"; every character of the address but letters,
// digits, "-", ".", "_", "~" and "@" percent-encoded (as UTF-8).
QString NewsletterRequestUrl(const QString& Base, const QString& Email, int Type);
// An address may be sent to Url: https, or http to a loopback host.
bool NewsletterServiceAllowed(const QString& Url);
