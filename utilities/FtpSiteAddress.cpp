/*
 * Reads the text of an FTP site field into user, password, host, port and folder, refusing any
 * scheme other than ftp. SplitSite is the one split that ParseFtpSiteAddress and
 * SiteWithoutPassword share, so the parser and the password's removal agree on where the
 * credentials lie; its parts are views into the trimmed text, which must outlive them. Percent
 * escapes are decoded only in the address form that begins with a scheme; "user:pw@host/dir" is
 * taken literally. ResolveFtpLogin merges the parsed site with separate user, password and port
 * values, reporting a conflict in `error` instead of choosing one. An empty `error` means the text
 * was accepted.
 */
#include "utilities/FtpSiteAddress.h"

#include <cctype>

#include "platform/Text.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr std::string_view kSchemeEnd = "://";

// The characters a scheme may hold after its first letter: letters, digits, "+", "-" and ".".
bool IsSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// "sftp" of "sftp://host/x": the scheme the text starts with, or nothing.
std::string_view SchemeOf(std::string_view text) {
    const std::size_t end = text.find(kSchemeEnd);
    if (end == std::string_view::npos || end == 0 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return {};
    const std::string_view scheme = text.substr(0, end);
    for (const char c : scheme) {
        if (!IsSchemeCharacter(c)) return {};
    }
    return scheme;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%20" and the like as their bytes; a "%" not followed by two hex digits stays as it is.
std::string DecodePercent(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must lie inside the text: "a%2" stays as it is, while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// 1 to 65535 in decimal digits; 0 for anything else.
int ParsePort(std::string_view digits) {
    // At most five digits keeps port * 10 far from overflow; "0" and "65536" give 0, "021" gives
    // 21.
    if (digits.empty() || digits.size() > 5) return 0;
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

// "host", "host:21", "[2001:db8::7]", "[2001:db8::7]:21", or a bare IPv6 address (two colons or
// more), which cannot carry a port.
void ReadHostAndPort(std::string_view text, FtpSiteAddress& address) {
    std::string_view portText;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            address.error = "The IPv6 address of the FTP site lacks its closing \"]\".";
            return;
        }
        // The host is what lies between the brackets; "[]" leaves it empty and fails below.
        address.host = std::string(text.substr(1, close - 1));
        const std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                address.error = "The FTP site has text after its IPv6 address that is not a port.";
                return;
            }
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = text.find(':');
        // Exactly one colon means host and port; none, or two or more as in a bare IPv6 address,
        // leaves the whole text as the host.
        if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
            address.host = std::string(text);
        } else {
            address.host = std::string(text.substr(0, colon));
            hasPort = true;
            portText = text.substr(colon + 1);
        }
    }
    if (address.host.empty()) {
        address.error = "The FTP site has no host name.";
        return;
    }
    // The port is only set when one was written; "host:" gives empty port text, which ParsePort
    // turns into 0 and so into this error.
    if (hasPort && (address.port = ParsePort(portText)) == 0) {
        address.error = "The port of the FTP site must be a number from 1 to 65535.";
    }
}

// "user:password" before the host.
void ReadCredentials(std::string_view text, bool decode, FtpSiteAddress& address) {
    // Without a colon the whole text is the user and the password is left untouched; "anna:" sets
    // an empty password.
    const std::size_t colon = text.find(':');
    const auto value = [decode](std::string_view part) { return decode ? DecodePercent(part) : std::string(part); };
    address.user = value(text.substr(0, colon));
    if (colon != std::string_view::npos) address.password = value(text.substr(colon + 1));
}

// The parts of a trimmed site text, as views into it: the one reading that the parser and the
// password's removal share.
struct SiteParts {
    std::string_view scheme;       // "ftp" of "ftp://...", or nothing
    bool hasCredentials = false;
    std::string_view credentials;  // "user:password", without the "@"
    std::string_view authority;    // host and port
    std::string_view folder;       // from the first separator on
};

SiteParts SplitSite(std::string_view text) {
    SiteParts parts;
    parts.scheme = SchemeOf(text);
    std::string_view rest = text;
    if (!parts.scheme.empty()) rest.remove_prefix(parts.scheme.size() + kSchemeEnd.size());
    // Either separator starts the folder, and the folder keeps that separator.
    const std::size_t separator = rest.find_first_of("/\\");
    parts.authority = rest.substr(0, separator);
    if (separator != std::string_view::npos) parts.folder = rest.substr(separator);
    // The last "@": a user name may hold one ("anna@example.com@ftp.example.com").
    const std::size_t at = parts.authority.rfind('@');
    if (at != std::string_view::npos) {
        parts.hasCredentials = true;
        parts.credentials = parts.authority.substr(0, at);
        parts.authority.remove_prefix(at + 1);
    }
    return parts;
}

std::string Trimmed(std::string_view text) {
    std::string trimmed(text);
    TrimString(trimmed);
    return trimmed;
}

}  // namespace

FtpSiteAddress ParseFtpSiteAddress(std::string_view text) {
    // `trimmed` must live as long as `parts`, whose views point into it.
    const std::string trimmed = Trimmed(text);
    const SiteParts parts = SplitSite(trimmed);
    FtpSiteAddress address;
    const bool addressForm = !parts.scheme.empty();
    if (addressForm && ToLower(std::string(parts.scheme)) != "ftp") {
        address.error = "Uploads go by plain FTP only, so the FTP site cannot begin with \"" + std::string(parts.scheme) +
                        "://\".";
        return address;
    }
    // The folder is decoded only in the address form, as the credentials are.
    if (!parts.folder.empty()) address.folder = addressForm ? DecodePercent(parts.folder) : std::string(parts.folder);
    if (parts.hasCredentials) ReadCredentials(parts.credentials, addressForm, address);
    // Host and port are read last; their error is the one reported when the scheme passed.
    ReadHostAndPort(parts.authority, address);
    return address;
}

std::string SiteWithoutPassword(std::string_view text, std::string& password) {
    // Cleared so the caller sees an empty password when nothing was taken out.
    password.clear();
    const std::string trimmed = Trimmed(text);
    const SiteParts parts = SplitSite(trimmed);
    const std::size_t colon = parts.credentials.find(':');
    // Without a password the caller's text comes back untouched, not even trimmed;
    // MoveSitePassword relies on that equality.
    if (!parts.hasCredentials || colon == std::string_view::npos) return std::string(text);
    FtpSiteAddress read;
    // The password is decoded exactly as the parser would decode it.
    ReadCredentials(parts.credentials, !parts.scheme.empty(), read);
    password = read.password;
    // What stands before the credentials, the user name with its "@" (none without a name),
    // the host and the folder.
    const std::string_view user = parts.credentials.substr(0, colon);
    std::string site = trimmed.substr(0, static_cast<std::size_t>(parts.credentials.data() - trimmed.data()));
    site.append(user);
    if (!user.empty()) site += '@';
    site.append(parts.authority).append(parts.folder);
    return site;
}

bool MoveSitePassword(std::string& site, std::string& password) {
    std::string moved;
    std::string stripped = SiteWithoutPassword(site, moved);
    // Equal text means the site held no password, so both arguments stay as they were.
    if (stripped == site) return false;
    site = std::move(stripped);
    // A site with an empty password, such as "anna:@host", loses its colon but leaves `password`
    // unchanged.
    if (!moved.empty()) password = std::move(moved);
    return true;
}

FtpSiteAddress ResolveFtpLogin(std::string_view site, const std::string& user, const std::string& password, int port) {
    FtpSiteAddress login = ParseFtpSiteAddress(site);
    if (!login.error.empty()) return login;
    if (!user.empty()) {
        // A user in both the site and the field must match; equal values are accepted.
        if (!login.user.empty() && login.user != user) {
            login.error = "The FTP site names the user '" + login.user + "' and the User ID field '" + user +
                          "': leave one of them empty.";
            return login;
        }
        login.user = user;
    }
    if (!password.empty()) {
        if (!login.password.empty() && login.password != password) {
            login.error = "The FTP site holds a password other than the Password field's: leave one of them empty.";
            return login;
        }
        login.password = password;
    }
    // A line break would end the login command early and start another: refused with the
    // address's other faults, before anything connects.
    if (HoldsControlCharacter(login.user) || HoldsControlCharacter(login.password)) {
        // Refused after the merge, so a control character from either the site or the fields is
        // caught.
        login.error = kFtpLoginControlCharacterMessage;
        return login;
    }
    // A port in the site wins; the `port` argument only fills a site that has none.
    if (login.port == 0) login.port = port;
    return login;
}

}  // namespace kelvara
