// The nfc forms follow the locale the environment names, and fall back to "C" when that locale is
// not installed instead of throwing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "framework/api/format.h"
#include "framework/console/console.h"
#include "tests/support/fresh_process.h"

namespace {

using kelvane_test::in_a_fresh_process;

// Sets LC_ALL for one test and restores it afterwards; captures warnings meanwhile.
class EnvironmentLocale : public testing::Test {
protected:
    void SetUp() override {
        // The text is copied, since the pointer from getenv may not outlive a later setenv.
        if (const char* value = std::getenv("LC_ALL")) saved_ = value;
        ostrel::set_warning_output_function([this](const std::string& line) { warnings_.push_back(line); });
    }
    void TearDown() override {
        // The callback refers to this fixture, so it is removed before the fixture is destroyed.
        ostrel::set_warning_output_function({});
        if (saved_) {
            setenv("LC_ALL", saved_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    static void use(const char* name) { setenv("LC_ALL", name, 1); }

    std::vector<std::string> warnings_;

private:
    // Empty means the variable was not set, which lets TearDown unset it instead of leaving an
    // empty value.
    std::optional<std::string> saved_;
};

TEST_F(EnvironmentLocale, GroupsDigitsUnderEnUs) {
    // Needs this locale on the machine; otherwise the fallback drops the commas and adds a
    // warning.
    use("en_US.UTF-8");
    EXPECT_EQ(ostrel::nfc(1234567), "1,234,567");
    EXPECT_EQ(ostrel::nfc(-1234567), "-1,234,567");
    EXPECT_EQ(ostrel::nfc(1234.5f), "1,234.500000");
    EXPECT_EQ(ostrel::nfc(1234.5f, 2), "1,234.50");
    // 1234.5 is an exact tie and goes to the even 1234.
    EXPECT_EQ(ostrel::nfc(-1234.5f, 0), "-1,234");
    EXPECT_EQ(ostrel::nfc(999.0f, -1), "999.000000");
    // Other forms stay in the classic locale whatever the environment says.
    EXPECT_EQ(ostrel::nf(1234.5f, 1), "1234.5");
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(EnvironmentLocale, ClassicLocaleHasNoGrouping) {
    use("C");
    EXPECT_EQ(ostrel::nfc(1234567), "1234567");
    EXPECT_EQ(ostrel::nfc(1234.5f, 1), "1234.5");
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(EnvironmentLocale, FollowsTheEnvironmentFromCallToCall) {
    use("en_US.UTF-8");
    EXPECT_EQ(ostrel::nfc(1234567), "1,234,567");
    use("C");
    EXPECT_EQ(ostrel::nfc(1234567), "1234567");
    // LC_ALL outranks LC_NUMERIC, so it has to go before the next variable can take effect.
    unsetenv("LC_ALL");
    setenv("LC_NUMERIC", "en_US.UTF-8", 1);
    EXPECT_EQ(ostrel::nfc(1234567), "1,234,567");
    // TearDown handles LC_ALL alone, so this one is cleared here.
    unsetenv("LC_NUMERIC");
}

TEST_F(EnvironmentLocale, UninstalledLocaleFallsBackToClassicAndWarnsOnce) {
    // Three calls must leave one warning, so the count needs a process that has not given it yet.
    in_a_fresh_process([&] {
        use("xx_NOWHERE.UTF-8");
        std::string first;
        ASSERT_NO_THROW(first = ostrel::nfc(1234567));
        EXPECT_EQ(first, "1234567");
        EXPECT_EQ(ostrel::nfc(1234.5f), "1234.500000");
        EXPECT_EQ(ostrel::nfc(2.25f, 1), "2.2");
        // Fatal on failure, because the next line reads the first element.
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_NE(warnings_[0].find("'nfc' :: "), std::string::npos) << warnings_[0];
    });
}

}  // namespace
