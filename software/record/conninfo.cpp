/*
 * Turns a connection setting, either key=value pairs or a postgres URI, into one ordered list of
 * parameters, and writes that list out again. parse_conninfo picks the reader by the text's
 * prefix, and both readers store through ConnInfo::set, so a repeated key keeps its last value. A
 * failed parse returns with error filled and perhaps some parameters already read, so valid() is
 * to be tested first. text() and description() are the two ways back to a string, and both leave
 * the password out.
 */
#include "conninfo.h"

#include <QUrl>
#include <QUrlQuery>

namespace record {

namespace {

QString quoted(const QString& value) {
    QString out = "'";
    for (const QChar c : value) {
        // Both marks are escaped so that parse_conninfo reads the same value back: O'Brien becomes
        // 'O\'Brien'.
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

ConnInfo parse_uri(const QString& text) {
    ConnInfo info;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        info.error = "the URI does not parse";
        return info;
    }
    if (!url.userName().isEmpty()) {
        info.set("user", url.userName());
    }
    if (!url.password().isEmpty()) {
        info.set("password", url.password());
    }
    if (!url.host().isEmpty()) {
        info.set("host", url.host());
    }
    // port() is -1 when the URI names none, and then no port parameter is stored.
    if (url.port() > 0) {
        info.set("port", QString::number(url.port()));
    }
    const QString path = url.path(QUrl::FullyDecoded);
    // The path "/bench" gives the dbname "bench"; a bare "/" has size 1 and names no database.
    if (path.size() > 1) {
        info.set("dbname", path.mid(1));
    }
    // The query is read last, so it overrides the parts before it: a URI for user "a" with the
    // query "user=b" ends with user "b".
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        info.set(key.toLower(), value);
    }
    return info;
}

} // namespace

bool ConnInfo::has(const QString& key) const {
    for (const auto& parameter : parameters) {
        if (parameter.first == key) {
            return true;
        }
    }
    return false;
}

QString ConnInfo::value(const QString& key) const {
    for (const auto& parameter : parameters) {
        if (parameter.first == key) {
            return parameter.second;
        }
    }
    return QString();
}

void ConnInfo::set(const QString& key, const QString& value) {
    for (auto& parameter : parameters) {
        if (parameter.first == key) {
            parameter.second = value;
            return;
        }
    }
    parameters.append({key, value});
}

QString ConnInfo::text() const {
    QStringList out;
    for (const auto& [key, value] : parameters) {
        if (key != "password") {
            out << key + "=" + quoted(value);
        }
    }
    return out.join(' ');
}

QString ConnInfo::description() const {
    QStringList out;
    for (const char* key : {"service", "host", "hostaddr", "port", "dbname", "user"}) {
        if (has(key)) {
            out << QString::fromLatin1(key) + "=" + value(key);
        }
    }
    return out.isEmpty() ? QString("the server's defaults") : out.join(' ');
}

// libpq's rules: "key = value" pairs apart by white space; a value in single quotes may hold
// anything, with \' and \\; outside quotes a backslash escapes the next character.
ConnInfo parse_conninfo(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith("postgresql://") || trimmed.startsWith("postgres://")) {
        return parse_uri(trimmed);
    }
    ConnInfo info;
    int i = 0;
    const int n = trimmed.size();
    auto skip_space = [&] {
        while (i < n && trimmed[i].isSpace()) {
            ++i;
        }
    };
    while (true) {
        skip_space();
        if (i >= n) {
            break;
        }
        QString key;
        while (i < n && trimmed[i] != '=' && !trimmed[i].isSpace()) {
            key += trimmed[i++];
        }
        skip_space();
        // "host db1" fails here: the key is "host", and the first character after the space is
        // "d". An empty key, as in "=x", fails as well.
        if (i >= n || trimmed[i] != '=' || key.isEmpty()) {
            info.error = QString("\"%1\" is not followed by \"=\"").arg(key);
            return info;
        }
        ++i;
        skip_space();
        QString value;
        if (i < n && trimmed[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                // A backslash that ends the text has nothing to escape and is kept as itself;
                // inside quotes the missing closing quote is then reported.
                if (trimmed[i] == '\\' && i + 1 < n) {
                    value += trimmed[i + 1];
                    i += 2;
                } else if (trimmed[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += trimmed[i++];
                }
            }
            if (!closed) {
                info.error = QString("the value of \"%1\" lacks its closing quote").arg(key);
                return info;
            }
        } else {
            // Spaces after "=" were skipped, so "host= port=5432" gives host the value
            // "port=5432"; an empty value before another pair has to be written as ''.
            while (i < n && !trimmed[i].isSpace()) {
                if (trimmed[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                value += trimmed[i++];
            }
        }
        info.set(key.toLower(), value);
    }
    return info;
}

} // namespace record
