#include "publishing/FtpSiteAddress.h"

#include <cctype>

#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr std::string_view kSchemeEnd = "://";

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
        // The bound makes sure both hex digits exist: "a%20b" decodes to "a b", while a trailing
        // "%2" is copied as it stands.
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
    // Refusing more than five digits before summing keeps the int from overflowing; "99999" passes
    // this test and fails the 65535 check, and "0" yields 0, which callers treat as invalid.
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
        // The text starts with "[", so close is at least 1; "[]" leaves an empty host and fails
        // with "no host name" below.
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
        // Exactly one colon means "host:port"; none, or two or more as in a bare IPv6 address,
        // makes the whole text the host.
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
    // The port is assigned inside the test. Without a port it stays 0, which ResolveFtpLogin
    // replaces with the default; "host:" gives empty digits and so this error.
    if (hasPort && (address.port = ParsePort(portText)) == 0) {
        address.error = "The port of the FTP site must be a number from 1 to 65535.";
    }
}

// "user:password" before the host.
void ReadCredentials(std::string_view text, bool decode, FtpSiteAddress& address) {
    const std::size_t colon = text.find(':');
    const auto value = [decode](std::string_view part) { return decode ? DecodePercent(part) : std::string(part); };
    address.user = value(text.substr(0, colon));
    // Without a colon the whole text is the user and the password stays empty.
    if (colon != std::string_view::npos) address.password = value(text.substr(colon + 1));
}

}  // namespace

FtpSiteAddress ParseFtpSiteAddress(std::string_view text) {
    std::string trimmed(text);
    TrimString(trimmed);
    std::string_view rest = trimmed;
    FtpSiteAddress address;
    const std::string_view scheme = SchemeOf(rest);
    const bool addressForm = !scheme.empty();
    if (addressForm && ToLower(std::string(scheme)) != "ftp") {
        address.error = "Uploads go by plain FTP only, so the FTP site cannot begin with \"" + std::string(scheme) +
                        "://\".";
        return address;
    }
    if (addressForm) rest.remove_prefix(scheme.size() + kSchemeEnd.size());

    const std::size_t separator = rest.find_first_of("/\\");
    std::string_view authority = rest.substr(0, separator);
    if (separator != std::string_view::npos) {
        const std::string_view folder = rest.substr(separator);
        // The folder keeps its leading separator: "ftp.example.com\public_html" gives folder
        // "\public_html" and authority "ftp.example.com".
        address.folder = addressForm ? DecodePercent(folder) : std::string(folder);
    }
    // The last "@": a user name may hold one ("anna@example.com@ftp.example.com").
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        ReadCredentials(authority.substr(0, at), addressForm, address);
        authority.remove_prefix(at + 1);
    }
    ReadHostAndPort(authority, address);
    return address;
}

FtpSiteAddress ResolveFtpLogin(std::string_view site, const std::string& user, const std::string& password, int port) {
    FtpSiteAddress login = ParseFtpSiteAddress(site);
    if (!login.error.empty()) return login;
    // An empty field never overrides the address, and an equal value is accepted; only two
    // different non-empty values are an error.
    if (!user.empty()) {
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
    // A port written in the address wins over the `port` argument.
    if (login.port == 0) login.port = port;
    return login;
}

}  // namespace kelvara
