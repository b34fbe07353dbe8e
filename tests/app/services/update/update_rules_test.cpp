// The update service's text rules: release versions and their order, strict Base64, the update
// URLs, package names, the installer scripts and the manifest's package size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/update/installer_scripts.h"
#include "app/services/update/release_version.h"
#include "app/services/update/strict_base64.h"
#include "app/services/update/update_manifest.h"
#include "app/services/update/update_test_support.h"
#include "app/services/update/update_urls.h"

namespace vy::app {
namespace {

// Puts one set of required fields through the reader with different size values. A size that is
// null, a string, negative or fractional leaves the manifest readable with no size at all, so a
// bad size alone does not block an update.
TEST(UpdateManifest, SizeIsAByteCountOrIgnored) {
  const std::string fields =
      R"("version":"1.0.0","url":"u","signature":"s","file_name":"f","checksum_sha256":"c",)"
      R"("package_kind":"msi")";
  // The last two bodies use the array form, where position replaces the key: the size is the
  // eighth element, so seven elements give no size and a trailing 77 gives 77.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"{" + fields + "}", std::nullopt},
      {"{" + fields + R"(,"size":123456})", 123456},
      {"{" + fields + R"(,"size":null})", std::nullopt},
      {"{" + fields + R"(,"size":"123456"})", std::nullopt},
      {"{" + fields + R"(,"size":-1})", std::nullopt},
      {"{" + fields + R"(,"size":1.5})", std::nullopt},
      {R"(["1.0.0",null,"u","s","f","c","msi"])", std::nullopt},
      {R"(["1.0.0",null,"u","s","f","c","msi",77])", 77},
  };
  for (const auto& [body, size] : cases) {
    SCOPED_TRACE(body);
    auto manifest = read_desktop_update_manifest(body);
    // Stops the test on a failed read, because the next line dereferences the result.
    ASSERT_TRUE(manifest) << manifest.error().chain_text();
    EXPECT_EQ(manifest->size, size);
  }
  // Leniency covers the value of the size only. A body cut off before its closing brace, or one
  // that repeats the key, fails as a whole even though 12, 1 and 2 are all acceptable sizes.
  EXPECT_FALSE(read_desktop_update_manifest("{" + fields + R"(,"size":12)"));
  EXPECT_FALSE(read_desktop_update_manifest("{" + fields + R"(,"size":1,"size":2})"));
}

TEST(ReleaseVersion, ReadsStrictSemanticVersions) {
  // Surrounding whitespace and lower-case v prefixes, even two of them, are dropped from the
  // canonical text. Build metadata may keep leading zeros, as in 007. The last entry is 2^64-1,
  // the largest number a part can hold.
  const std::vector<std::pair<std::string, std::string>> good{
      {"1.2.3", "1.2.3"},
      {"  v1.2.3\n", "1.2.3"},
      {"vv0.1.69", "0.1.69"},
      {"0.0.0", "0.0.0"},
      {"1.2.3-alpha.1.x-y", "1.2.3-alpha.1.x-y"},
      {"1.2.3+build.007", "1.2.3+build.007"},
      {"1.2.3-rc.1+sha.5114f85", "1.2.3-rc.1+sha.5114f85"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
  };
  for (const auto& [text, canonical] : good) {
    auto version = parse_release_version(text);
    ASSERT_TRUE(version) << text << ": " << version.error().message();
    EXPECT_EQ(version->canonical_text(), canonical);
  }
  // Messages are compared word for word, so rewording one in the parser means changing it here.
  // Only lower-case v is a prefix, a numeric pre-release identifier may not start with zero, and
  // 18446744073709551616 is one past the u64 limit. The ä is reported as one character although it
  // takes two bytes in UTF-8.
  const std::vector<std::pair<std::string, std::string>> bad{
      {"V1.2.3", "unexpected character 'V' while parsing major version number"},
      {"1.2", "unexpected end of input while parsing patch version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3-ä", "unexpected character 'ä' while parsing pre-release identifier"},
      {"", "empty string, expected a semver version"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"1. 2.3", "unexpected character ' ' while parsing minor version number"},
  };
  for (const auto& [text, message] : bad) {
    auto version = parse_release_version(text);
    ASSERT_FALSE(version) << text;
    EXPECT_EQ(version.error().message(), message) << text;
  }
}

// Numeric identifiers compare by value, so beta.2 is below beta.11 although text order would
// reverse them, and a pre-release is below its release. Semantic versioning gives build metadata
// no rank; here it breaks ties: no metadata is lowest, numbers come before words, and of two equal
// numbers the one with more leading zeros is higher, so +1 < +01 < +2.
TEST(ReleaseVersion, OrdersByPrecedenceThenBuildMetadata) {
  // Each is strictly lower than the next.
  const std::vector<std::string> ascending{
      "0.1.67",      "0.1.68-alpha",  "0.1.68-alpha.1", "0.1.68-alpha.beta",
      "0.1.68-beta", "0.1.68-beta.2", "0.1.68-beta.11", "0.1.68-rc.1",
      "0.1.68",      "0.1.68+1",      "0.1.68+01",      "0.1.68+2",
      "0.1.68+10",   "0.1.68+a",      "0.1.68+a.1",     "0.1.68+b",
      "0.1.69-beta", "0.1.69",        "0.2.0",          "1.0.0",
  };
  // Compares neighbours only, 19 pairs for 20 versions, so a new entry has to go in at its exact
  // place. Writing the bound as i + 1 keeps the second index inside the list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = parse_semantic_version(ascending[i]).value();
    auto higher = parse_semantic_version(ascending[i + 1]).value();
    EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(higher, lower);
  }
  // The release parser strips the v and the semantic parser gets bare text, yet both must give
  // equal values, or an installed version would not match its own release tag.
  EXPECT_EQ(parse_release_version("v0.1.68").value(), parse_semantic_version("0.1.68").value());
}

TEST(StrictBase64, AcceptsOnlyTheCanonicalForm) {
  // The last entry uses both non-alphanumeric symbols: + is 62 and / is 63, so the bits 111110
  // 111111 111110 111111 regroup into the bytes fb ff bf.
  const std::vector<std::pair<std::string, std::string>> good{
      {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& [text, bytes] : good) {
    auto decoded = decode_base64_strict(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, bytes);
  }
  // Some inputs break two rules, which fixes the order of the checks: the text with a newline is 9
  // long, yet its symbol is reported and not its length. In Zh==, h is 33, or 100001, and its low
  // four bits belong to no byte, so they must be zero as in g (100000). In Zm9=, the 9 is 61, or
  // 111101, and its low two bits must be zero.
  const std::vector<std::pair<std::string, std::string>> bad{
      {"Zm9v\nZm9v", "invalid symbol 0x0a at offset 4"},
      {"Zm 9v", "invalid symbol 0x20 at offset 2"},
      {"Zm9-", "invalid symbol '-' at offset 3"},
      {"Zm9", "invalid length 3 (not a multiple of 4)"},
      {"Zg", "invalid length 2 (not a multiple of 4)"},
      {"Zg=", "invalid length 3 (not a multiple of 4)"},
      {"Z===", "invalid padding at offset 1"},
      {"Zg==Zg==", "invalid padding at offset 2"},
      {"Zm=v", "invalid padding at offset 2"},
      {"Zh==", "invalid last symbol 'h' at offset 1 (bits after the last byte are not zero)"},
      {"Zm9=", "invalid last symbol '9' at offset 2 (bits after the last byte are not zero)"},
  };
  for (const auto& [text, message] : bad) {
    auto decoded = decode_base64_strict(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().message(), message) << text;
  }
  // 384 bytes is the length of a 3072-bit RSA signature, the default key size of TestKeyPair. It
  // divides by three, so the text is 512 symbols without padding.
  const std::string bytes = testing::package_bytes(384, 2);
  EXPECT_EQ(decode_base64_strict(testing::base64(bytes)).value(), bytes);
}

TEST(UpdateUrls, ServerRuleAndCheckUrl) {
  const std::vector<std::pair<std::string, std::string>> check_urls{
      {"updates.example.com",
       "https://updates.example.com/api/updates/desktop/windows/x86_64/0.1.68"},
      {"  https://updates.example.com//  ",
       "https://updates.example.com/api/updates/desktop/windows/x86_64/0.1.68"},
      {"HTTPS://updates.example.com:8443/base/?x=1#f",
       "https://updates.example.com:8443/api/updates/desktop/windows/x86_64/0.1.68"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9/api/updates/desktop/windows/x86_64/0.1.68"},
      {"http://[::1]:9/", "http://[::1]:9/api/updates/desktop/windows/x86_64/0.1.68"},
  };
  for (const auto& [server, expected] : check_urls) {
    auto base = update_server_base_url(server);
    ASSERT_TRUE(base) << server << ": " << base.error().message();
    EXPECT_EQ(update_check_url(*base, "0.1.68").value(), expected) << server;
  }
  // Once spaces and slashes are trimmed nothing is left, so this counts as a missing server and
  // not as a malformed one.
  EXPECT_EQ(update_server_base_url(" /// ").error().message(), "update server url is required");
  EXPECT_EQ(update_server_base_url("http://updates.example.com").error().message(),
            "refusing plain http to updates.example.com: the update server url must use https");
  EXPECT_FALSE(update_server_base_url("https://exa mple.com"));
  // A package URL is only trimmed; unlike the server address it keeps its path, since that names
  // the file to fetch.
  EXPECT_EQ(package_download_url(" https://cdn.example.com/a.msi ").value().text,
            "https://cdn.example.com/a.msi");
  EXPECT_EQ(package_download_url("file:///tmp/a.msi").error().message(),
            "unsupported desktop update url scheme: file");
  EXPECT_FALSE(package_download_url("/packages/a.msi")) << "never resolved against the server";
}

TEST(InstallerScripts, PackageNames) {
  for (const char* name : {"Ostrel-0.1.69.msi", "setup.exe", "a_b.zip", ".msi", "x"}) {
    EXPECT_TRUE(check_plain_package_name(name)) << name;
  }
  // Refused are names that could leave the download folder (dots, separators, a drive colon) and
  // names that could disturb a script's quoting. U+2019 is in the list because PowerShell accepts
  // it as a single quote.
  for (const char* name : {"", ".", "..", "../x.msi", "a\\b.msi", "C:x.msi", "a b.msi", "x'.msi",
                           "x\u2019.msi", "x\".msi", "a/b.msi"}) {
    EXPECT_FALSE(check_plain_package_name(name)) << name;
  }
  // Each kind demands its own extension: msi needs .msi, nsis needs .exe and portable needs .zip.
  EXPECT_TRUE(check_package_name_for_kind("a.msi", "msi"));
  EXPECT_TRUE(check_package_name_for_kind("a.exe", "nsis"));
  EXPECT_TRUE(check_package_name_for_kind("a.zip", "portable"));
  // The kind check is stricter than the plain one, which accepts .msi: something other than dots
  // must stand before the extension. Taking .zip off "...zip" leaves "..", which would name the
  // parent folder. The extension is case-sensitive.
  EXPECT_FALSE(check_package_name_for_kind(".msi", "msi"));
  EXPECT_FALSE(check_package_name_for_kind("...zip", "portable"));
  EXPECT_FALSE(check_package_name_for_kind("a.MSI", "msi"));
  EXPECT_EQ(check_package_name_for_kind("a.zip", "zip").error().message(),
            "unsupported desktop update package kind: zip");
}

TEST(InstallerScripts, QuotingAndTheThreeScripts) {
  EXPECT_EQ(powershell_quote("C:\\Users\\O'Brien"), "'C:\\Users\\O''Brien'");
  // PowerShell treats these four curly quotes like the ASCII one, so each can end a single-quoted
  // string and each has to be doubled.
  EXPECT_EQ(powershell_quote("a\u2018b\u2019c\u201Ad\u201Be"),
            "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'");
  EXPECT_EQ(powershell_quote("\"$env:x\" `n"), "'\"$env:x\" `n'") << "nothing expands inside";

  // Two layers of quoting: the outer single quotes are for PowerShell, the inner double quotes for
  // msiexec, because Start-Process joins its arguments with spaces and would otherwise split the
  // path at "Up dates".
  EXPECT_EQ(msi_script("C:\\Up dates\\O'B.msi").value(),
            "Start-Sleep -Seconds 1; Start-Process -FilePath 'msiexec.exe' -ArgumentList @('/i', "
            "'\"C:\\Up dates\\O''B.msi\"', '/passive', '/norestart')");
  // A double quote in the path would close that inner layer, so no script is produced.
  EXPECT_FALSE(msi_script("C:\\a\"b.msi"));
  EXPECT_EQ(nsis_script("C:\\u\\s.exe", std::nullopt),
            "Start-Sleep -Seconds 1; Start-Process -FilePath 'C:\\u\\s.exe' -ArgumentList @('/S')");
  // NSIS requires /D= to be the last argument and to carry no double quotes, even when the folder
  // contains spaces.
  EXPECT_EQ(nsis_script("C:\\u\\s.exe", std::string("C:\\Program Files\\O'strel")),
            "Start-Sleep -Seconds 1; Start-Process -FilePath 'C:\\u\\s.exe' -ArgumentList @('/S', "
            "'/D=C:\\Program Files\\O''strel')");
  // The order matters: a leftover extraction folder is removed first so old files cannot mix with
  // new ones, and the Stop preference ends the script at a failed step, so a failed extraction is
  // not followed by the copy. The program is started last, and only if it exists.
  EXPECT_EQ(portable_script("/u/p.zip", "/u/p", "/opt/o'x", "/opt/o'x/ostrel"),
            "$ErrorActionPreference = 'Stop'; Start-Sleep -Seconds 2; if (Test-Path -LiteralPath "
            "'/u/p') { Remove-Item -LiteralPath '/u/p' -Recurse -Force }; "
            "[System.IO.Directory]::CreateDirectory('/u/p') | Out-Null; Expand-Archive -Force "
            "-LiteralPath '/u/p.zip' -DestinationPath '/u/p'; Get-ChildItem -LiteralPath '/u/p' "
            "-Force | Copy-Item -Destination '/opt/o''x' -Recurse -Force; Remove-Item "
            "-LiteralPath '/u/p' -Recurse -Force; if (Test-Path -LiteralPath '/opt/o''x/ostrel') "
            "{ Start-Process -FilePath '/opt/o''x/ostrel' }");
  // The script is the fifth argument, which is why the launching test reads args[4].
  const LaunchCommand command = powershell_command("S");
  EXPECT_EQ(command.program, "powershell.exe");
  EXPECT_EQ(command.args,
            (std::vector<std::string>{"-NoProfile", "-WindowStyle", "Hidden", "-Command", "S"}));
}

TEST(InstallerScripts, Launching) {
  testing::RecordingLauncher launcher;
  // A folder with a quote in it shows up in a script as o''strel, the doubled form the searches
  // below look for. The program file name is left unset.
  const InstallLocation here{"/opt/o'strel", std::nullopt};
  ASSERT_TRUE(launch_installer("/s/0.1.69/a.msi", "msi", here, launcher));
  EXPECT_EQ(launcher.commands().back().args[4].find("o''strel"), std::string::npos)
      << "an msi script never names the install folder";
  ASSERT_TRUE(launch_installer("/s/0.1.69/a.exe", "nsis", InstallLocation{}, launcher));
  EXPECT_TRUE(launcher.commands().back().args[4].ends_with("-ArgumentList @('/S')"));
  // Portable packages have their own entry point, so launch_installer refuses the kind even though
  // the package is a zip.
  EXPECT_EQ(launch_installer("/s/a.zip", "portable", here, launcher).error().message(),
            "unsupported desktop update package kind: portable");

  EXPECT_EQ(
      launch_portable_update("/s/0.1.69/a.zip", InstallLocation{}, launcher).error().message(),
      "failed to resolve current install directory");
  // The two are the msi and nsis launches; the refused portable calls failed before reaching the
  // launcher.
  EXPECT_EQ(launcher.commands().size(), 2U) << "nothing started";
  ASSERT_TRUE(launch_portable_update("/s/0.1.69/a.zip", here, launcher));
  // With no program file name in the location, the script falls back to Ostrel.exe inside the
  // install folder.
  EXPECT_NE(launcher.commands().back().args[4].find("Start-Process -FilePath "
                                                    "'/opt/o''strel/Ostrel.exe'"),
            std::string::npos);
  EXPECT_FALSE(launch_portable_update("/s/0.1.69/a", here, launcher)) << "no extension to strip";

  // From here on every launch fails, and the launcher's message must come back unchanged.
  launcher.fail_with = "powershell.exe: not found";
  EXPECT_EQ(launch_installer("/s/a.msi", "msi", here, launcher).error().message(),
            "powershell.exe: not found");

  // Uses the running test binary as the installed program, so it needs Linux's /proc, and renaming
  // the test executable means changing the name expected below.
  const InstallLocation current = current_install_location();
  ASSERT_TRUE(current.folder);
  EXPECT_EQ(*current.folder, std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(current.program_file_name, "vy_app_update_tests");
}

}  // namespace
}  // namespace vy::app
