#pragma once
// A real shell link (.lnk) written through the platform's TShellLink, for
// fixtures and the sample machine: target, arguments, description, and the
// target's folder as working folder.
#include <QString>

// Writes File; on failure returns false and says why in Error (when given).
bool Shortcut(const QString& File, const QString& Target, const QString& Arguments = QString(),
              const QString& Description = QString(), QString* Error = nullptr);
