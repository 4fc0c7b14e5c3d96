// The "FTP Site" a person types, read once into its parts. Two forms are understood:
//
//   [user[:password]@]host[:port][/folder]        ftp.example.com\public_html, 192.0.2.7:2121/www
//   ftp://[user[:password]@]host[:port][/folder]  ftp://anna@ftp.example.com/public_html
//
// The address form is the plain one with a scheme in front: the parts mean the same in both
// (the folder runs from the first "/" or "\" on, separator included, so the login first tries
// it as an absolute folder), and only the address form decodes "%20"-style escapes, as a
// browser writes them. An IPv6 host stands in brackets ("[2001:db8::7]:21"); a bare one has no
// port. Any other scheme ("sftp://", "http://") is refused: uploads go by plain FTP only.
//
// The user name and password of an address fill the User ID and Password fields where those
// are empty. A field and the address naming different ones is refused rather than guessed
// at; no message ever shows a password.
//
// A password is never kept in the site text: the upload dialog and the stored settings move
// it into the Password field (MoveSitePassword), which is stored enciphered, so the site that
// is shown and stored reads "ftp://anna@host/dir".
#pragma once

#include <string>
#include <string_view>

namespace kelvara {

struct FtpSiteAddress {
    std::string host;      // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 0;          // 0: none given
    std::string user;
    std::string password;
    std::string folder;    // from the first separator on; empty: the login folder
    std::string error;     // why the text cannot be used; empty when it can
};

FtpSiteAddress ParseFtpSiteAddress(std::string_view text);

// The text without the password it holds, "ftp://anna:secret@host/x" giving
// "ftp://anna@host/x" (and ":secret@host" "host"); the password, decoded as the parser reads
// it, goes to `password`. A text without a password comes back as it was, `password` empty.
// Any scheme is read so, also one the parser refuses.
std::string SiteWithoutPassword(std::string_view text, std::string& password);

// Takes a password out of `site` into `password` (replacing what it held; an empty one, as
// in "anna:@host", leaves it). True when the site held one.
bool MoveSitePassword(std::string& site, std::string& password);

// Why a login is refused whose user name or password holds a control character (a line break
// would end the command), wherever it was typed.
inline constexpr char kFtpLoginControlCharacterMessage[] =
    "The user name or password holds a control character (such as a line break), which an FTP login cannot send.";

// What a login uses: the address's parts with the fields' user name and password merged in
// and `port` where the address gives none. `error` says why it cannot log in (the address's
// fault, a field that contradicts it, or a control character in the user name or password).
FtpSiteAddress ResolveFtpLogin(std::string_view site, const std::string& user, const std::string& password, int port);

}  // namespace kelvara
