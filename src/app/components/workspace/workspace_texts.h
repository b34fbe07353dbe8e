/*
 * Keeps the window's wording as compile-time constants, so that drawing code and submissions share
 * one source and choose the language at the moment of use. A caller passes its locale flag to a
 * pair and gets a view of one literal; texts without a translation are plain string views and need
 * no flag. Some entries are only fragments: prefixes and suffixes carry their own separating
 * space, and templates carry "{}" where a value goes. Changing such an entry means keeping that
 * space or placeholder in both languages.
 */
#pragma once
// The workspace window's texts: English and Russian pairs, the Russian one used when the UI locale
// is exactly "ru-RU". A few are the same in both languages.

#include <string_view>

namespace vy::app {

// Owns no characters: both views point into string literals, which live as long as the program. A
// pair made from a temporary std::string would dangle. English comes first in the braces; swapped
// texts still compile, since both members have the same type.
struct TextPair {
  std::string_view english;
  std::string_view russian;
  // The flag is the caller's, nothing is remembered here: kCancel.in(false) gives "Cancel" and
  // kCancel.in(true) gives "Отмена".
  std::string_view in(bool russian_ui) const { return russian_ui ? russian : english; }
};

namespace workspace_texts {

// Centre header.
inline constexpr TextPair kEditorTab{"Editor", "Редактор"};
inline constexpr TextPair kArchitectureTab{"Architecture", "Архитектура"};
// The trailing space is part of the text: followed by "main" it reads "Branch: main".
inline constexpr TextPair kBranchPrefix{"Branch: ", "Ветка: "};
// A complete text, not a prefix: the dash already stands where a branch name would.
inline constexpr TextPair kNoBranch{"Branch: -", "Ветка: -"};
inline constexpr TextPair kGraphScoped{"Graph is scoped to the active file",
                                       "Граф локализуется по активному файлу"};
inline constexpr TextPair kContextPrefix{"Context: ", "Контекст: "};
inline constexpr TextPair kSelectFileForArchitecture{"Select a file for architecture",
                                                     "Выбери файл для архитектуры"};

// Project hub.
inline constexpr TextPair kHubCaption{"PROJECT", "ПРОЕКТ"};
inline constexpr TextPair kHubTitle{"Open or create a project", "Открой или создай проект"};
inline constexpr TextPair kHubDescription{
    "Open a workspace, create a new project, or restore the last session.",
    "Открой рабочую папку, создай новый проект или восстанови последний сеанс."};
inline constexpr TextPair kRecentPrefix{"Recent: ", "Недавние: "};
// This and the next entry are the two outcomes of one question, so their wording should stay
// parallel.
inline constexpr TextPair kSessionAvailable{"Session available", "Сессия доступна"};
inline constexpr TextPair kNoSession{"No session", "Сессии нет"};
inline constexpr TextPair kOpenProject{"Open project", "Открыть проект"};
inline constexpr TextPair kCreateProject{"Create project", "Создать проект"};
inline constexpr TextPair kRestoreSession{"Restore session", "Восстановить сессию"};

// Project panel.
inline constexpr TextPair kCurrentProject{"CURRENT PROJECT", "ТЕКУЩИЙ ПРОЕКТ"};
inline constexpr TextPair kNoProjectOpen{"No project open", "Проект не открыт"};
// The capitals of the captions are stored in the texts themselves, in both languages.
inline constexpr TextPair kActions{"ACTIONS", "ДЕЙСТВИЯ"};
inline constexpr TextPair kOpenExistingProject{"Open existing project",
                                               "Открыть существующий проект"};
// Differs from kCreateTitle only in English ("empty" against "blank"); the Russian texts are
// equal, so a change to one usually concerns the other.
inline constexpr TextPair kCreateEmptyProject{"Create empty project", "Создать пустой проект"};
inline constexpr TextPair kCloseCurrentProject{"Close current project", "Закрыть текущий проект"};
inline constexpr TextPair kRecentProjects{"RECENT PROJECTS", "НЕДАВНИЕ ПРОЕКТЫ"};
inline constexpr TextPair kNoRecentProjects{"No recent projects", "Недавних проектов пока нет"};

// Create blank project dialog (its eyebrow is English in both languages).
inline constexpr std::string_view kCreateEyebrow = "PROJECT";
inline constexpr TextPair kCreateTitle{"Create blank project", "Создать пустой проект"};
inline constexpr TextPair kCreateSubtitle{
    "Creates a blank project directory without template files.",
    "Создаёт пустую директорию проекта без шаблонных файлов."};
inline constexpr TextPair kParentDirectory{"Parent directory", "Куда создать проект"};
inline constexpr TextPair kChooseFolder{"Choose folder", "Выбрать папку"};
inline constexpr TextPair kProjectName{"Project name", "Название проекта"};
// Adjacent literals join into one text, so the space after "scaffold" is needed: without it the
// words would run together as "scaffoldfiles." The backquotes are ordinary characters of the text.
inline constexpr TextPair kCreateNote{
    "A blank project folder with a basic `.gitignore` is created, without application scaffold "
    "files.",
    "Будет создана пустая папка проекта с базовым `.gitignore`, без шаблонных файлов приложения."};
// Shared with the unsaved changes modal, so a new wording shows in both places.
inline constexpr TextPair kCancel{"Cancel", "Отмена"};

// Assistant dialogs (their caption is the same word in both languages).
inline constexpr std::string_view kAssistantCaption = "ASSISTANT";
inline constexpr TextPair kHistoryTitle{"Chat history", "История чатов"};
inline constexpr TextPair kHistorySubtitle{"Choose a saved conversation or start a new one.",
                                           "Выбери сохранённый диалог или начни новый."};
inline constexpr TextPair kNewChat{"New chat", "Новый чат"};
// Begins with a space because the count goes before it: "12" gives "12 messages".
inline constexpr TextPair kMessagesSuffix{" messages", " сообщений"};
inline constexpr TextPair kNoSavedConversations{
    "No saved conversations for the current project yet.",
    "Для текущего проекта пока нет сохранённых диалогов."};
inline constexpr TextPair kModelTitle{"Model selection", "Выбор модели"};
inline constexpr TextPair kModelSubtitle{"Choose a provider and model from the server catalog.",
                                         "Выбери провайдера и модель из серверного каталога."};
inline constexpr TextPair kNoModels{
    "The server has not returned any models for the current account yet.",
    "Для текущего аккаунта сервер пока не вернул список моделей."};
// Ends with a space in both languages, ready for the model's name.
inline constexpr TextPair kSelectedModel{"Selected model ", "Выбрана модель "};

// Profile dialog ("Email", "Invite code", "EMAIL" and the caption are the same in both languages).
inline constexpr std::string_view kProfileCaption = "OSTREL IDE";
inline constexpr TextPair kProfileTitle{"Profile", "Профиль"};
inline constexpr TextPair kGuest{"Guest", "Гость"};
inline constexpr TextPair kAuthenticated{"Authenticated", "Авторизован"};
// The modes are nouns in Russian, while kLoginAction and kRegisterAction are verbs ("Вход" against
// "Войти"). The English words are equal, but merging the entries would lose that difference.
inline constexpr TextPair kLoginMode{"Login", "Вход"};
inline constexpr TextPair kRegisterMode{"Register", "Регистрация"};
inline constexpr TextPair kAccountMode{"Account", "Аккаунт"};
inline constexpr TextPair kWorking{"Working...", "Выполняется..."};
inline constexpr TextPair kRegisterAction{"Register", "Зарегистрироваться"};
inline constexpr TextPair kLoginAction{"Login", "Войти"};
inline constexpr TextPair kValidatingProfile{"Validating profile...", "Проверяем профиль..."};
inline constexpr std::string_view kEmailLabel = "Email";
inline constexpr std::string_view kEmailCaption = "EMAIL";
inline constexpr TextPair kRoleCaption{"ROLE", "РОЛЬ"};
inline constexpr TextPair kPasswordLabel{"Password", "Пароль"};
inline constexpr std::string_view kInviteCodeLabel = "Invite code";
inline constexpr TextPair kLogout{"Logout", "Выйти"};

// Unsaved changes modal ("{}" is the number of documents; Cancel is kCancel).
inline constexpr TextPair kUnsavedChangesTitle{"Unsaved changes in {} files",
                                               "Несохранённые изменения в {} файлах"};
// kUnsavedChangedOnDisk quotes this text and kDiscard word for word in both languages; renaming
// either one means changing the quotes there too.
inline constexpr TextPair kSaveAll{"Save all", "Сохранить всё"};
inline constexpr TextPair kDiscard{"Discard", "Не сохранять"};
// While a run that the leave stopped is still ending ("{}" is one of the runs below).
inline constexpr TextPair kUnsavedRunStopping{
    "Stopping {} first: nothing is saved or discarded before it ends",
    "Сначала останавливается {}: до его завершения ничего не сохраняется и не отбрасывается"};
// This and the next two fill the "{}" of kUnsavedRunStopping, as in "Stopping the apply first:
// ...". They therefore start in lower case, the English ones carry their article, and the Russian
// ones are in the nominative, as the subject of that sentence.
inline constexpr TextPair kStoppingAnswer{"the assistant's answer", "ответ ассистента"};
inline constexpr TextPair kStoppingApply{"the apply", "применение"};
inline constexpr TextPair kStoppingAutoFix{"the auto-fix", "автоисправление"};
// "{}" is the path: a document whose file changed on disk since it was opened.
inline constexpr TextPair kUnsavedChangedOnDisk{
    "{} changed on disk since it was opened: Save all writes over it, Discard keeps it",
    "Файл {} изменён на диске после открытия: «Сохранить всё» перезапишет его, «Не сохранять» "
    "оставит его"};

// Submissions of the dialogs (the status line's texts).
inline constexpr TextPair kEnterProjectPath{"Enter a project path", "Укажи путь к проекту"};
inline constexpr TextPair kProjectPathMissing{"Project path does not exist",
                                              "Указанный путь к проекту недоступен"};
// Names both fields, so one text serves whichever of them is blank.
inline constexpr TextPair kEnterParentAndName{"Enter parent directory and project name",
                                              "Укажи директорию и имя проекта"};
// The reason follows the colon and space, so the text is not a full message alone.
inline constexpr TextPair kCreateProjectFailed{"Create project failed: ",
                                               "Не удалось создать проект: "};
inline constexpr TextPair kCreatedBlankProject{"Created blank project ", "Создан пустой проект "};
inline constexpr TextPair kEnterAccountFields{"Enter server URL, email, and password",
                                              "Укажи сервер, email и пароль"};
// Kept apart from kEnterAccountFields, which lists only the server, email and password, because
// the code concerns registration alone.
inline constexpr TextPair kInviteCodeRequired{"Invite code is required for registration",
                                              "Для регистрации нужен invite code"};

// Input placeholders.
inline constexpr std::string_view kOpenPathPlaceholder = "~/projects/my-workspace";
// make_input copies a placeholder into a string of its own, so these views are read only while the
// inputs are built.
inline constexpr std::string_view kParentDirPlaceholder = "~/projects";
inline constexpr std::string_view kProjectNamePlaceholder = "ostrel-app";
inline constexpr std::string_view kEmailPlaceholder = "you@example.com";
// Has the same words as kPasswordLabel but is used differently: WorkspaceView::create picks its
// language once, when it makes the input.
inline constexpr TextPair kPasswordPlaceholder{"Password", "Пароль"};
inline constexpr TextPair kInviteCodePlaceholder{"Invite code", "Код приглашения"};

}  // namespace workspace_texts
}  // namespace vy::app
