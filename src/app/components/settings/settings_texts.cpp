/*
 * Supplies the settings panel's wording from one compile-time table with an English and a Russian
 * text per SettingsText id. A caller turns a locale into a language flag with settings_russian,
 * then asks settings_text for the text of an id in that language. Plain texts come back as views,
 * while the header's template fetches the same text and fills its "{}" marks with values. The
 * table never changes after compilation, so any thread may read it without a lock.
 */
#include "app/components/settings/settings_texts.h"

#include <array>

namespace vy::app {

namespace {

using enum SettingsText;

// The array's length is deduced from the rows. To add a text, put its id in SettingsText and its
// row at the same position here. Both languages of a row need the same number of "{}", in the same
// order of meaning, because one argument list serves both: VersionLine takes the current version
// and then the latest. The format is checked at run time only, and fmt throws when a mark has no
// argument. A literal brace in a formatted text must be doubled. Adjacent string pieces join
// without a space, so each piece carries its own.
constexpr std::array kRows = {
    SettingsTextRow{ProductLine, "OSTREL IDE", "OSTREL IDE"},
    SettingsTextRow{PanelTitle, "IDE Settings", "Настройки IDE"},
    SettingsTextRow{TabAssistant, "Assistant", "AI провайдеры"},
    SettingsTextRow{TabInterface, "Interface", "Интерфейс"},
    SettingsTextRow{Apply, "Apply", "Применить"},
    SettingsTextRow{AccessTag, "ACCESS", "ДОСТУП"},
    SettingsTextRow{AccessTitle, "Sign in to continue", "Войди в аккаунт"},
    // Signed out, a direct provider is reached through its key variable; which one the stored
    // provider setting says, and no control of the signed-out tab changes it. {} is app-kv.json.
    SettingsTextRow{AccessDescription,
                    "Signed out, the assistant talks to DeepSeek directly, with the key in "
                    "DEEPSEEK_API_KEY. To use Ollama instead, close the program, put "
                    "\"ide.provider.kind\": \"ollama\" and \"ide.provider.model\": a model "
                    "your server has among the \"entries\" of {}, and set OLLAMA_API_KEY (empty "
                    "for a server that needs no key) and OLLAMA_BASE_URL (for a server of your "
                    "own). The variables and the file are read when the program starts. Signed "
                    "in, it uses the models your account is allowed.",
                    "Без входа ассистент обращается к DeepSeek напрямую, с ключом из "
                    "DEEPSEEK_API_KEY. Чтобы работать с Ollama, закрой программу, добавь "
                    "\"ide.provider.kind\": \"ollama\" и \"ide.provider.model\": модель "
                    "твоего сервера в \"entries\" файла {} и задай переменную OLLAMA_API_KEY "
                    "(пустую для сервера без ключа) и OLLAMA_BASE_URL (адрес своего сервера). "
                    "Переменные и файл "
                    "читаются при запуске программы. После входа он работает с моделями, "
                    "разрешёнными для твоего аккаунта."},
    SettingsTextRow{AccessNotice,
                    "Open the profile modal, sign in, and return here. The provider/model catalog "
                    "will then load automatically from the backend.",
                    "Открой модалку профиля, авторизуйся и вернись сюда. После этого список "
                    "провайдеров и моделей загрузится автоматически с backend."},
    SettingsTextRow{CatalogTag, "CATALOG", "КАТАЛОГ"},
    SettingsTextRow{CatalogTitle, "Available providers and models",
                    "Доступные провайдеры и модели"},
    SettingsTextRow{CatalogDescription, "The server decides which models your account may use.",
                    "Сервер решает, какие модели доступны твоему аккаунту."},
    SettingsTextRow{CatalogEmpty,
                    "The server has not allowed any model for this account yet. Open the "
                    "Assistant tab again to reload the list.",
                    "Сервер пока не разрешил этому аккаунту ни одной модели. Открой вкладку "
                    "AI провайдеры ещё раз, чтобы загрузить список заново."},
    SettingsTextRow{ProvidersTag, "PROVIDERS", "ПРОВАЙДЕРЫ"},
    SettingsTextRow{ProvidersTitle, "Assistant", "Ассистент"},
    SettingsTextRow{ProvidersDescription,
                    "Pick a provider, then one of the models the server allows for it.",
                    "Выбери провайдера, затем одну из моделей, которые сервер для него разрешает."},
    SettingsTextRow{ModelsLabel, "Server-allowed models", "Модели, разрешённые сервером"},
    SettingsTextRow{NoModelsForProvider, "The server returned no models for this provider",
                    "Для этого провайдера сервер не вернул моделей"},
    SettingsTextRow{InstructionTag, "INSTRUCTION", "ИНСТРУКЦИЯ"},
    SettingsTextRow{InstructionTitle, "System instruction", "Системная инструкция"},
    SettingsTextRow{InstructionDescription, "Added to every conversation as a system message.",
                    "Добавляется к каждому диалогу как system message."},
    SettingsTextRow{InstructionPlaceholder, "System instruction...", "Системная инструкция..."},
    SettingsTextRow{AppearanceTag, "APPEARANCE", "APPEARANCE"},
    SettingsTextRow{ThemeTitle, "Theme", "Тема"},
    SettingsTextRow{ThemeDescription, "Switch between light and dark color theme.",
                    "Переключение между светлой и тёмной темой."},
    SettingsTextRow{ThemeLight, "Light", "Светлая"},
    SettingsTextRow{ThemeDark, "Dark", "Тёмная"},
    SettingsTextRow{LanguageTag, "LANGUAGE", "LANGUAGE"},
    SettingsTextRow{LanguageTitle, "Interface language", "Язык интерфейса"},
    SettingsTextRow{LanguageDescription, "Affects all panels, modals, and system messages.",
                    "Влияет на все панели, модалки и системные сообщения."},
    SettingsTextRow{LanguageRussian, "Русский", "Русский"},
    SettingsTextRow{LanguageEnglish, "English", "English"},
    SettingsTextRow{UpdatesTag, "UPDATES", "UPDATES"},
    SettingsTextRow{UpdatesTitle, "Application updates", "Desktop обновления"},
    SettingsTextRow{UpdatesDescription,
                    "Version status, auto-check, and available update installation.",
                    "Статус версии, автопроверка и установка доступного обновления."},
    SettingsTextRow{AutoCheckOn, "Auto-check on", "Автопроверка включена"},
    SettingsTextRow{AutoCheckOff, "Auto-check off", "Автопроверка выключена"},
    SettingsTextRow{VersionLine, "Current: {}  |  Latest: {}", "Версия: {}  |  Последняя: {}"},
    SettingsTextRow{StatusAssistantSaved, "Assistant settings saved",
                    "Настройки ассистента сохранены"},
    SettingsTextRow{StatusModel, "Model: {}", "Модель: {}"},
    SettingsTextRow{StatusProviderSwitched, "Provider switched to {}",
                    "Провайдер переключен на {}"},
    SettingsTextRow{StatusAutoUpdateChanged, "Auto-update setting changed",
                    "Настройка автообновления изменена"},
};

// Evaluated by the compiler, which is possible because kRows is constexpr, so a table that fails
// the check stops the build instead of showing the wrong text. For example, PanelTitle has the
// value 1, so its row has to be the second, right after ProductLine with the value 0.
static_assert(rows_follow_ids(kRows), "one row per text, in the order of SettingsText");

}  // namespace

// The span points into kRows, which has static storage, so it stays valid for the whole run and
// copies nothing.
std::span<const SettingsTextRow> settings_text_table() {
  return kRows;
}

// A call with no further arguments lands here and not in the header's template, since overload
// resolution prefers the non-template on an equal match. The template relies on this to fetch its
// format string. Marks are returned unfilled: asking for StatusModel this way gives "Model: {}",
// so texts with marks need the call that passes values.
std::string_view settings_text(SettingsText id, bool russian) {
  return pick_text(kRows, id, russian);
}

// Only the prefix counts: "ru_RU" gives true, while "RU", "r" and an empty locale give false.
// False means English for the whole panel, so a locale of any third language shows English texts.
bool settings_russian(std::string_view locale) {
  return locale.size() >= 2 && locale.starts_with("ru");
}

}  // namespace vy::app
