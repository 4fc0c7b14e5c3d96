#include "utilities/FtpSiteAddress.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(FtpSiteAddressTest, ReadsThePlainAndTheAddressForm) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* folder;
    };
    const Case cases[] = {
        {"ftp.example.org", "ftp.example.org", 0, "", "", ""},
        {"  ftp.example.org \t", "ftp.example.org", 0, "", "", ""},
        {"ftp.example.org/public_html", "ftp.example.org", 0, "", "", "/public_html"},
        {"ftp.example.org\\dir\\sub", "ftp.example.org", 0, "", "", "\\dir\\sub"},
        {"host\\mixed/parts", "host", 0, "", "", "\\mixed/parts"},
        {"host:2121/a/b", "host", 2121, "", "", "/a/b"},
        {"192.0.2.7:65535", "192.0.2.7", 65535, "", "", ""},
        {"ftp://host", "host", 0, "", "", ""},
        {"FTP://host:21/dir", "host", 21, "", "", "/dir"},
        {"ftp://host:2121/dir/sub", "host", 2121, "", "", "/dir/sub"},
        {"ftp://host/", "host", 0, "", "", "/"},
        {"ftp://anna@host/dir", "host", 0, "anna", "", "/dir"},
        {"ftp://anna:s%3Acret%40x@host:990", "host", 990, "anna", "s:cret@x", ""},
        // A user name holding "@", escaped or not: the last "@" ends it.
        {"ftp://anna%40example.com@ftp.example.com/www", "ftp.example.com", 0, "anna@example.com", "", "/www"},
        {"ftp://anna@example.com@ftp.example.com", "ftp.example.com", 0, "anna@example.com", "", ""},
        // Only the address form decodes escapes.
        {"ftp://host/my%20photos/100%", "host", 0, "", "", "/my photos/100%"},
        {"host/my%20photos", "host", 0, "", "", "/my%20photos"},
        {"an%20na:p%40ss@host", "host", 0, "an%20na", "p%40ss", ""},
        // A scheme counts only at the start.
        {"host/sftp://x", "host", 0, "", "", "/sftp://x"},
        {"[::1]:2121/dir", "::1", 2121, "", "", "/dir"},
        {"ftp://[2001:db8::7]/x", "2001:db8::7", 0, "", "", "/x"},
        {"2001:db8::7", "2001:db8::7", 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FtpSiteAddress address = ParseFtpSiteAddress(c.text);
        EXPECT_EQ(address.error, "");
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.user, c.user);
        EXPECT_EQ(address.password, c.password);
        EXPECT_EQ(address.folder, c.folder);
    }
}

TEST(FtpSiteAddressTest, RefusesWhatCannotBeAnFtpSiteSayingWhy) {
    const char* const kPlainFtpOnly = "Uploads go by plain FTP only, so the FTP site cannot begin with \"";
    const char* const kNoHost = "The FTP site has no host name.";
    const char* const kBadPort = "The port of the FTP site must be a number from 1 to 65535.";
    struct Case {
        const char* text;
        std::string error;
    };
    const Case cases[] = {
        {"sftp://host/dir", kPlainFtpOnly + std::string("sftp://\".")},
        {"http://example.com", kPlainFtpOnly + std::string("http://\".")},
        {"FTPS://anna:secret@host", kPlainFtpOnly + std::string("FTPS://\".")},
        {"", kNoHost},
        {"   ", kNoHost},
        {"ftp://", kNoHost},
        {"ftp:///dir", kNoHost},
        {":21/dir", kNoHost},
        {"ftp://anna@/dir", kNoHost},
        {"host:0", kBadPort},
        {"host:65536", kBadPort},
        {"host:021x", kBadPort},
        {"host:/dir", kBadPort},
        {"ftp://[::1]:99999", kBadPort},
        {"[::1/dir", "The IPv6 address of the FTP site lacks its closing \"]\"."},
        {"[::1]21", "The FTP site has text after its IPv6 address that is not a port."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FtpSiteAddress address = ParseFtpSiteAddress(c.text);
        EXPECT_EQ(address.error, c.error);
        EXPECT_EQ(address.error.find("secret"), std::string::npos);
    }
}

TEST(FtpSiteAddressTest, TheAddressFillsEmptyFieldsAndAContradictionIsRefused) {
    struct Case {
        const char* site;
        const char* user;
        const char* password;
        const char* loginUser;  // nullptr: refused
        const char* loginPassword;
        int port;
    };
    const Case cases[] = {
        {"host", "bob", "pw", "bob", "pw", 21},
        {"ftp://anna@host:2121", "", "pw", "anna", "pw", 2121},
        {"ftp://anna:secret@host", "", "", "anna", "secret", 21},
        {"ftp://anna:secret@host", "anna", "secret", "anna", "secret", 21},
        {"ftp://:secret@host", "bob", "", "bob", "secret", 21},
        {"ftp://anna@host", "bob", "pw", nullptr, nullptr, 0},
        {"ftp://anna:secret@host", "", "hidden", nullptr, nullptr, 0},
        // A control character in a user name or password, from the address or a field.
        {"ftp://anna:se%0Acret@host", "", "", nullptr, nullptr, 0},
        {"ftp://anna:secret%0D@host", "", "", nullptr, nullptr, 0},
        {"host", "bob", "hid\tden", nullptr, nullptr, 0},
        {"host", "bob", "hidden\xc2\x85", nullptr, nullptr, 0},
        {"host", "bo\nb", "hidden", nullptr, nullptr, 0},
        {"host", "bob", "hidd\xc3\xa9n", "bob", "hidd\xc3\xa9n", 21},  // U+00E9 is no control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        const FtpSiteAddress login = ResolveFtpLogin(c.site, c.user, c.password, 21);
        if (c.loginUser == nullptr) {
            EXPECT_NE(login.error, "");
            // A refusal names user names but never a password.
            EXPECT_EQ(login.error.find("secret"), std::string::npos) << login.error;
            EXPECT_EQ(login.error.find("hidden"), std::string::npos) << login.error;
            continue;
        }
        EXPECT_EQ(login.error, "");
        EXPECT_EQ(login.host, "host");
        EXPECT_EQ(login.user, c.loginUser);
        EXPECT_EQ(login.password, c.loginPassword);
        EXPECT_EQ(login.port, c.port);
    }
    EXPECT_EQ(ResolveFtpLogin("ftp://anna@host", "bob", "", 21).error,
              "The FTP site names the user 'anna' and the User ID field 'bob': leave one of them empty.");
    EXPECT_EQ(ResolveFtpLogin("sftp://host", "bob", "", 21).error, ParseFtpSiteAddress("sftp://host").error);
    EXPECT_EQ(ResolveFtpLogin("ftp://anna:a%0Ab@host", "", "", 21).error, kFtpLoginControlCharacterMessage);
}

// The site never keeps a password: it leaves the text with what stands around it intact, and
// the parser reads the rest as before.
TEST(FtpSiteAddressTest, APasswordLeavesTheSiteAndTheRestStaysAsTyped) {
    struct Case {
        const char* text;
        const char* site;
        const char* password;
    };
    const Case cases[] = {
        {"ftp://user:secret@host:2121/dir", "ftp://user@host:2121/dir", "secret"},
        {"FTP://anna:s%3Acret%40x@host", "FTP://anna@host", "s:cret@x"},
        {"anna:p%40ss@host\\www", "anna@host\\www", "p%40ss"},  // only the address form decodes
        {"ftp://anna@example.com:pw@ftp.example.com/a:b@c", "ftp://anna@example.com@ftp.example.com/a:b@c", "pw"},
        {"ftp://:secret@host/x", "ftp://host/x", "secret"},
        {"  ftp://user:secret@[::1]:21  ", "ftp://user@[::1]:21", "secret"},
        {"sftp://user:secret@host", "sftp://user@host", "secret"},  // refused later, never stored
        {"ftp://user:@host", "ftp://user@host", ""},
        // Nothing to take: the text comes back as it was typed.
        {"ftp://user@host:2121/dir", "ftp://user@host:2121/dir", ""},
        {" host/a:b@c ", " host/a:b@c ", ""},
        {"host:21", "host:21", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string password = "left over";
        const std::string site = SiteWithoutPassword(c.text, password);
        EXPECT_EQ(site, c.site);
        EXPECT_EQ(password, c.password);
        const FtpSiteAddress before = ParseFtpSiteAddress(c.text);
        const FtpSiteAddress after = ParseFtpSiteAddress(site);
        EXPECT_EQ(after.host, before.host);
        EXPECT_EQ(after.port, before.port);
        EXPECT_EQ(after.user, before.user);
        EXPECT_EQ(after.folder, before.folder);
        EXPECT_EQ(after.password, "");
    }

    // Moving it: the site's password replaces the field's, which an empty one leaves.
    std::string site = "ftp://user:new@host";
    std::string field = "old";
    EXPECT_TRUE(MoveSitePassword(site, field));
    EXPECT_EQ(site, "ftp://user@host");
    EXPECT_EQ(field, "new");
    site = "ftp://user:@host";
    EXPECT_TRUE(MoveSitePassword(site, field));
    EXPECT_EQ(field, "new");
    EXPECT_FALSE(MoveSitePassword(site, field));
    EXPECT_EQ(site, "ftp://user@host");
}

}  // namespace
}  // namespace kelvara
