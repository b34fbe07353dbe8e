app-title = Ostrel
product-name = Ostrel
language-name = Русский

hello = Привет

architecture-violation = Нарушение архитектуры: { $rule }

execution-invalid-root = Некорректный корень воркспейса: { $path }
execution-cwd-outside-root = Рабочая директория находится вне корня воркспейса: { $cwd }
execution-timeout = Команда превысила таймаут { $seconds }с

mcp-unknown-tool = Неизвестный инструмент: { $tool }

autoheal-rolled-back = Изменения отменены: автоматическое исправление не помогло (попыток: { $attempts })

chat-title = Ассистент
chat-placeholder = Спросите ассистента о вашем коде…
chat-send = Отправить
chat-thinking = Думаю…
chat-error = Что-то пошло не так: { $message }
chat-desktop-only = Ассистент доступен только в настольном приложении.
chat-context-label = Контекст
chat-context-focus = Текущий файл
chat-context-remove = Убрать из контекста

chat-planning = Составляю план…
chat-proposing = Готовлю изменения…
chat-plan = План
chat-plan-summary = Сводка
chat-plan-files = Файлы
chat-plan-tests = Тесты
chat-plan-steps = Шаги

diff-title = Просмотр изменений
diff-close = Закрыть
diff-reject = Отклонить
diff-rework = Доработать
diff-approve = Принять
diff-feedback = Комментарий для ассистента
diff-files = Изменённые файлы
diff-no-diffs = Нет изменений для просмотра
diff-original = Исходный
diff-proposed = Предложенный

chat-tool-used = Использован инструмент
chat-autoheal-start = Проверки не пройдены; пробую исправить изменения…
chat-autoheal-complete = Исправление завершено

chat-tool-running = Инструмент выполняется…
chat-tool-success = Инструмент завершил работу
chat-tool-failed = Ошибка инструмента

editor-title = Редактор
editor-empty = Откройте файл, чтобы начать редактирование
editor-save = Сохранить
editor-saving = Сохранение…
editor-conflict-title = Файл изменён на диске
editor-conflict-body = Этот файл изменили вне редактора. Перезагрузить его или оставить вашу версию?
editor-conflict-reload = Перезагрузить
editor-conflict-keep = Оставить мою
