#pragma once
// The folder dialog's texts: English and Russian pairs, the Russian one used when the UI locale is
// exactly "ru-RU".

#include <string_view>

namespace vy::app::folder_dialog_texts {

struct Pair {
  std::string_view english;
  std::string_view russian;
};

inline constexpr Pair kTitle{"Choose a folder", "Выберите папку"};
inline constexpr Pair kParent{"..", ".."};
inline constexpr Pair kChoose{"Choose", "Выбрать"};
inline constexpr Pair kCancel{"Cancel", "Отмена"};
inline constexpr Pair kLoading{"Reading the folder…", "Чтение папки…"};
inline constexpr Pair kEmpty{"No subfolders", "Нет вложенных папок"};
inline constexpr Pair kUnreadable{"This folder cannot be read.", "Эту папку не удалось прочитать."};
inline constexpr Pair kMissing{"There is no folder at this path.", "По этому пути нет папки."};

}  // namespace vy::app::folder_dialog_texts
