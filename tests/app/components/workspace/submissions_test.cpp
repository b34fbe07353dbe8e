// The create-project and open-project submissions over the real project scaffold, and the account
// dialog against a loopback fake of the gateway with the real account jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/services/service_fixture.h"
#include "app/services/service_jobs.h"
#include "support/fake_http_server.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using test::FakeHttpServer;
using test::ScriptedAnswer;
using testing::WorkspaceWindowTest;

// Submits the create, open and account forms through the window and follows the outcome in the
// status line, the modal flags, the launcher's list of opens, and the folders or requests
// produced. Input checks answer at once, while project creation and account requests finish later,
// so the tests wait with status_becomes or call settle before they read the result. AccountDialog
// builds on the helpers of Submissions: open_with_gateway starts the window and then installs
// tracked jobs, settle drains them, and routes lists what reached the fake server.
constexpr const char* kUserJson = R"({"user_id":"u-1","email":"dev@example.com","role":"admin"})";

class Submissions : public WorkspaceWindowTest {
 protected:
  // Replaces the whole text without focus or key events, so the field need not be on screen. The
  // draw afterwards brings the window up to date before positions are looked up.
  void set_input(const ui::Entity<TextInput>& input, const std::string& text) {
    input.update(t.app(),
                 [&](TextInput& in, ui::Context<TextInput>& cx) { in.set_text(text, cx); });
    window->draw_if_needed();
  }
  std::string status() { return *state->status_text.read(); }
  // Runs the UI thread until the status line begins with the prefix.
  bool status_becomes(const std::string& prefix) {
    return t.run_until([&] { return status().starts_with(prefix); });
  }
  std::size_t opens() {
    std::lock_guard lock(launcher->mutex);
    return launcher->opens.size();
  }
  std::optional<std::filesystem::path> root() { return state->workspace.read()->workspace_root; }
  bool empty_folder(const std::filesystem::path& dir) { return std::filesystem::is_empty(dir); }
  // The dialog's primary button: the last of the texts (the title comes first).
  void press_create_button() {
    auto all = window->find_all_by_text("Create blank project");
    // Ends this helper only, not the test that called it: a fatal assertion returns from the
    // current function.
    ASSERT_FALSE(all.empty());
    window->click(all.back().center());
  }
};

// A blank name or parent is refused with the dialog left open; the other failures close it and
// report through the status line. The blank name includes a no-break space, so white space beyond
// ASCII counts as blank too. In the success case the spaces around both inputs are cut: " demo "
// creates projects/demo.
TEST_F(Submissions, CreateTable) {
  const std::filesystem::path parent = folder.path() / "projects";
  std::filesystem::create_directories(parent / "taken");
  struct Case {
    const char* name;
    std::string parent;
    std::string project;
    std::string status;  // exact, or the prefix when success
    bool closes;
    bool created;
  };
  const std::string missing = path_text(folder.path() / "nowhere");
  const Case cases[] = {
      {"blank name", path_text(parent), " \t\u00A0", "Enter parent directory and project name",
       false, false},
      {"blank parent", "   ", "demo", "Enter parent directory and project name", false, false},
      {"a separator", path_text(parent), "a/b",
       "Create project failed: project name contains invalid path characters", true, false},
      {"missing parent", missing, "demo", "Create project failed: parent directory does not exist",
       true, false},
      {"existing target", path_text(parent), "taken",
       "Create project failed: project directory already exists", true, false},
      {"success", "  " + path_text(parent) + "  ", " demo ",
       "Created blank project " + path_text(parent / "demo"), true, true},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *state->create_project_modal.write() = true;
    *state->status_text.write() = "Ready";
    // The status was put back to Ready because the first two cases expect the same text, and the
    // old one would satisfy the wait before anything happened. The refresh draws the dialog so
    // that its button can be found.
    refresh();
    set_input(workspace().parent_dir_input, c.parent);
    set_input(workspace().project_name_input, c.project);
    const std::size_t opens_before = opens();
    press_create_button();
    EXPECT_EQ(*state->create_project_modal.read(), !c.closes);
    ASSERT_TRUE(status_becomes(c.status)) << status();
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(input_text(workspace().parent_dir_input), c.parent) << "the inputs keep their texts";
    EXPECT_EQ(input_text(workspace().project_name_input), c.project);
    if (c.created) {
      // The status line can change before the open is recorded, so the count is waited for as
      // well.
      ASSERT_TRUE(t.run_until([&] { return opens() == opens_before + 1; }));
      EXPECT_EQ(root(), parent / "demo");
      EXPECT_TRUE(std::filesystem::exists(parent / "demo" / ".gitignore"));
    } else {
      EXPECT_EQ(opens(), opens_before) << "nothing opened";
    }
  }
  EXPECT_TRUE(empty_folder(parent / "taken")) << "an existing target is left as it was";
  EXPECT_FALSE(std::filesystem::exists(parent / "a"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere"));
}

// The submission keeps the locale it was started with: the change to en comes after Enter, yet the
// result arrives in Russian. HOME points at the test folder, so "~/code" becomes the code folder
// made here.
TEST_F(Submissions, EnterInTheParentFieldSubmitsWithTheLanguageOfTheSubmit) {
  testing::ScopedEnv home;
  home.set("HOME", path_text(folder.path()));
  std::filesystem::create_directories(folder.path() / "code");
  state->provider_settings.write()->locale = "ru-RU";
  *state->create_project_modal.write() = true;
  open();
  set_input(workspace().parent_dir_input, "~/code");
  set_input(workspace().project_name_input, "app");
  window->click(center_of("parent-dir-box"));
  EXPECT_TRUE(window->key("enter"));
  state->provider_settings.write()->locale = "en";
  EXPECT_FALSE(*state->create_project_modal.read());
  ASSERT_TRUE(status_becomes("Создан пустой проект ")) << status();
  EXPECT_EQ(status(), "Создан пустой проект " + path_text(folder.path() / "code" / "app"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "code" / "app"));

  // Enter with an empty name refuses, in the language of now.
  *state->create_project_modal.write() = true;
  refresh();
  set_input(workspace().project_name_input, "");
  window->click(center_of("parent-dir-box"));
  EXPECT_TRUE(window->key("enter"));
  EXPECT_EQ(status(), "Enter parent directory and project name");
  EXPECT_TRUE(*state->create_project_modal.read());
}

// Opening checks the typed path and acts within the submit itself, so nothing is waited for. A
// link to a folder opens under the link's own path, not the path it points to, and a file gets the
// same refusal as a path that does not exist.
TEST_F(Submissions, OpenProjectTable) {
  testing::ScopedEnv home;
  home.set("HOME", path_text(folder.path() / "home"));
  const std::filesystem::path dir = folder.path() / "shop";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(folder.path() / "home");
  std::ofstream(folder.path() / "notes.txt") << "x";
  std::filesystem::create_directory_symlink(dir, folder.path() / "link");
  struct Case {
    const char* name;
    std::string typed;
    std::optional<std::filesystem::path> opened;  // nullopt: refused
    const char* refusal;
  };
  const Case cases[] = {
      {"spaces and tabs", " \t ", std::nullopt, "Enter a project path"},
      {"a file", path_text(folder.path() / "notes.txt"), std::nullopt,
       "Project path does not exist"},
      {"missing", path_text(folder.path() / "gone"), std::nullopt, "Project path does not exist"},
      {"a link to a folder", path_text(folder.path() / "link"), folder.path() / "link", ""},
      {"surrounding spaces", "  " + path_text(dir) + " ", dir, ""},
      {"the home folder", "~", folder.path() / "home", ""},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *state->open_project_modal.write() = true;
    set_input(workspace().open_path_input, c.typed);
    const std::size_t before = opens();
    // Hands the view the Submitted event directly, so neither focus nor a key press is involved.
    with_view([](WorkspaceView& v, ui::Context<WorkspaceView>& cx) {
      v.on_open_path_input_event(TextInputEvent{TextInputEvent::Submitted{}}, cx);
    });
    if (c.opened) {
      EXPECT_FALSE(*state->open_project_modal.read());
      EXPECT_EQ(opens(), before + 1);
      EXPECT_EQ(root(), *c.opened);
    } else {
      EXPECT_TRUE(*state->open_project_modal.read());
      EXPECT_EQ(status(), c.refusal);
      EXPECT_EQ(opens(), before);
    }
    EXPECT_EQ(input_text(workspace().open_path_input), c.typed);
  }
  state->provider_settings.write()->locale = "ru-RU";
  set_input(workspace().open_path_input, "");
  with_view([](WorkspaceView& v, ui::Context<WorkspaceView>& cx) { v.submit_open_project(cx); });
  EXPECT_EQ(status(), "Укажи путь к проекту");
}

// The account dialog over the real account jobs and a fake gateway.
class AccountDialog : public Submissions {
 protected:
  // The address goes into the account before open because the server input takes its text from
  // there at the start. With the jobs installed only after open, the requests a test sees come
  // from its own actions.
  void open_with_gateway() {
    state->account.write()->server_url = server.url();
    open();
    // Installed after the start, so the window's start checks no update server.
    jobs = std::make_shared<testing::TrackedServiceJobs>(
        make_service_jobs(testing::test_service_job_options()));
    install_service_jobs(*state, jobs);
  }
  // Drains the jobs first, so none still works on the state or the server while the base class
  // takes the fixture down.
  void TearDown() override {
    settle();
    WorkspaceWindowTest::TearDown();
  }
  // Waits for the jobs and the credential work in turn, three rounds, so that work one side hands
  // to the other is covered too. After that the queued UI work runs and the window is drawn, and
  // the test can read both state and texts. Returns at once when no jobs were installed.
  void settle() {
    if (!jobs) return;
    for (int round = 0; round < 3; ++round) {
      jobs->wait_idle();
      state->credentials->wait_until_idle();
    }
    t.run_pending();
    refresh();
  }
  void press_user_button() { window->click(center_of("activity-rail-button-3")); }
  // Lists method and path in the order received, so comparing the whole list also proves that
  // nothing else was sent.
  std::vector<std::string> routes() {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
  void type_into(const std::string& field, const std::string& text) {
    window->click(center_of(field));
    window->type(text);
  }

  // Declared before jobs: members are destroyed in reverse order, so the server outlives this
  // fixture's hold on the jobs.
  FakeHttpServer server;
  std::shared_ptr<testing::TrackedServiceJobs> jobs;
};

// A press of the user button prepares the dialog anew: the server input goes back to the account's
// address, replacing what was typed there, and the e-mail, password and invite code are emptied.
TEST_F(AccountDialog, TheUserButtonFillsTheServerAndEmptiesTheRest) {
  state->account.write()->token = " \t ";  // white space counts as no token
  open_with_gateway();
  for (const ui::Entity<TextInput>* input :
       {&workspace().email_input, &workspace().password_input, &workspace().invite_code_input}) {
    set_input(*input, "typed");
  }
  set_input(workspace().server_url_input, "http://elsewhere");
  for (int press = 0; press < 2; ++press) {
    // The second press comes while the dialog is open (its backdrop covers the rail).
    if (press == 0) {
      press_user_button();
    } else {
      with_view([](WorkspaceView& v, ui::Context<WorkspaceView>& cx) { v.on_user_rail_click(cx); });
    }
    EXPECT_TRUE(*state->profile_modal.read());
    EXPECT_EQ(state->account.read()->dialog_mode, kDialogLogin);
    EXPECT_EQ(input_text(workspace().server_url_input), server.url());
    EXPECT_EQ(input_text(workspace().email_input), "");
    EXPECT_EQ(input_text(workspace().password_input), "");
    EXPECT_EQ(input_text(workspace().invite_code_input), "");
    type_into("email-field", "half typed");  // a second press empties it again
  }
  EXPECT_TRUE(routes().empty()) << "a blank token validates nothing";
}

// The server, e-mail and password are checked before the invite code: when both the e-mail and the
// invite code are blank, the first message wins. A password of white space counts as empty, and
// the locale "ru" gets English, since Russian needs "ru-RU".
TEST_F(AccountDialog, RefusalsComeInOrderAndSendNothing) {
  open_with_gateway();
  press_user_button();
  window->click(center_of_text("Register"));
  struct Case {
    const char* locale;
    const char* email;
    const char* password;
    const char* invite;
    const char* status;
  };
  const Case cases[] = {
      {"en", "", "pw", "  ", "Enter server URL, email, and password"},
      {"en", "a@b", " \t ", "INV", "Enter server URL, email, and password"},
      {"en", "a@b", "pw", "  ", "Invite code is required for registration"},
      {"ru-RU", "", "pw", "", "Укажи сервер, email и пароль"},
      {"ru-RU", "a@b", "pw", " ", "Для регистрации нужен invite code"},
      {"ru", "a@b", "pw", " ", "Invite code is required for registration"},
  };
  for (const Case& c : cases) {
    state->provider_settings.write()->locale = c.locale;
    set_input(workspace().email_input, c.email);
    set_input(workspace().password_input, c.password);
    set_input(workspace().invite_code_input, c.invite);
    window->click(center_of("invite-code-field"));
    EXPECT_TRUE(window->key("enter"));
    EXPECT_EQ(status(), c.status) << c.email << "|" << c.invite;
    EXPECT_TRUE(*state->profile_modal.read());
    EXPECT_EQ(input_text(workspace().password_input), c.password) << "a refusal keeps the inputs";
  }
  // Gives a request that was started after all the time to reach the server before the list is
  // checked for being empty.
  settle();
  EXPECT_TRUE(routes().empty());
}

// E-mail and password are both typed with spaces around them; in the login body the e-mail arrives
// without them and the password still as " pw ". The invite code is filled in as well, but login
// mode leaves it out of the body.
TEST_F(AccountDialog, APasswordGoesAsTypedAndTheProfileShowsTheEmail) {
  server.answer("POST", "/auth/login", ScriptedAnswer::json(200, R"({"token":"tok-1"})"));
  server.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
  server.answer("GET", "/api/models", ScriptedAnswer::json(200, R"({"models":[]})"));
  open_with_gateway();
  press_user_button();
  type_into("email-field", "  dev@example.com ");
  type_into("password-field", " pw ");
  set_input(workspace().invite_code_input, "ignored");
  window->click(center_of("password-field"));
  EXPECT_TRUE(window->key("enter"));
  EXPECT_EQ(input_text(workspace().password_input), "") << "cleared once sent";
  settle();
  // Held by value, so the reference to its first entry stays valid below. The check for empty
  // comes first because front() needs an element.
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  const auto& login = requests.front();
  EXPECT_EQ(login.path, "/auth/login");
  EXPECT_NE(login.body.find(R"("password":" pw ")"), std::string::npos) << login.body;
  EXPECT_NE(login.body.find("dev@example.com"), std::string::npos) << login.body;
  EXPECT_EQ(login.body.find(" dev@"), std::string::npos) << "the e-mail is trimmed";
  EXPECT_EQ(login.body.find("ignored"), std::string::npos) << login.body;
  EXPECT_EQ(state->account.read()->dialog_mode, kDialogProfile);
  EXPECT_TRUE(shows("dev@example.com"));
  EXPECT_TRUE(shows("Logout"));
}

TEST_F(AccountDialog, ARejectedTokenBringsBackTheForm) {
  // The refusal comes late enough for the profile shown meanwhile to be seen.
  server.answer(
      "GET", "/auth/validate",
      ScriptedAnswer::chunked(401, {{std::chrono::milliseconds(1500), R"({"error":"expired"})"}},
                              {{"Content-Type", "application/json"}}));
  state->account.write()->token = "old-token";
  open_with_gateway();
  press_user_button();
  // Has to be read before settle: the 401 comes after 1.5 s and turns the dialog, still open, from
  // the profile back to the login form.
  EXPECT_EQ(state->account.read()->dialog_mode, kDialogProfile);
  settle();
  EXPECT_EQ(routes(), std::vector<std::string>{"GET /auth/validate"});
  EXPECT_EQ(state->account.read()->dialog_mode, kDialogLogin);
  EXPECT_EQ(status(), "Session expired. Sign in again.");
  EXPECT_TRUE(*state->profile_modal.read());
  EXPECT_TRUE(has("password-field"));
}

// With the user already in the account the press shows the profile without a request, so the
// logout POST is the single route. The next press finds no session and offers the login form, with
// the server address kept.
TEST_F(AccountDialog, AKnownProfileIsNotValidatedAgainAndLogoutPostsAndCloses) {
  server.answer("POST", "/auth/logout", ScriptedAnswer::json(200, "{}"));
  {
    auto account = state->account.write();
    account->token = "tok";
    account->user = AuthUser{"u-1", "dev@example.com", "admin"};
  }
  open_with_gateway();
  press_user_button();
  const auto started = jobs->started();
  EXPECT_EQ(std::count(started.begin(), started.end(), "validate"), 0) << "the profile is known";
  window->click(center_of_text("Logout"));
  EXPECT_FALSE(*state->profile_modal.read());
  settle();
  EXPECT_EQ(routes(), std::vector<std::string>{"POST /auth/logout"});
  press_user_button();
  EXPECT_EQ(state->account.read()->dialog_mode, kDialogLogin);
  EXPECT_EQ(input_text(workspace().server_url_input), server.url());
}

TEST_F(AccountDialog, ThePasswordIsEmptyAfterClosing) {
  open_with_gateway();
  press_user_button();
  // Typed through the window and never submitted, so it is the closing that empties the input, not
  // a login.
  type_into("password-field", "secret");
  window->key("escape");
  EXPECT_FALSE(*state->profile_modal.read());
  EXPECT_EQ(input_text(workspace().password_input), "");
}

}  // namespace
}  // namespace vy::app
