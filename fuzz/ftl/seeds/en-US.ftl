app-title = Ostrel
product-name = Ostrel
language-name = English

hello = Hello

architecture-violation = Architectural Violation: { $rule }

execution-invalid-root = Invalid workspace root: { $path }
execution-cwd-outside-root = Working directory is outside workspace root: { $cwd }
execution-timeout = Command timed out after { $seconds }s

mcp-unknown-tool = Unknown tool: { $tool }

autoheal-rolled-back = Changes rolled back: automatic repair did not succeed (attempts: { $attempts })

chat-title = Assistant
chat-placeholder = Ask the assistant about your code…
chat-send = Send
chat-thinking = Thinking…
chat-error = Something went wrong: { $message }
chat-desktop-only = The assistant is available only in the desktop app.
chat-context-label = Context
chat-context-focus = Current file
chat-context-remove = Remove from context

chat-planning = Planning…
chat-proposing = Preparing changes…
chat-plan = Plan
chat-plan-summary = Summary
chat-plan-files = Files
chat-plan-tests = Tests
chat-plan-steps = Steps

diff-title = Review changes
diff-close = Close
diff-reject = Reject
diff-rework = Rework
diff-approve = Approve
diff-feedback = Feedback for the assistant
diff-files = Changed files
diff-no-diffs = No changes to review
diff-original = Original
diff-proposed = Proposed

chat-tool-used = Tool used
chat-autoheal-start = Checks failed; trying to repair the changes…
chat-autoheal-complete = Repair complete

chat-tool-running = Running tool…
chat-tool-success = Tool finished
chat-tool-failed = Tool failed

editor-title = Editor
editor-empty = Open a file to start editing
editor-save = Save
editor-saving = Saving…
editor-conflict-title = File changed on disk
editor-conflict-body = This file was changed outside the editor. Reload it or keep your version?
editor-conflict-reload = Reload
editor-conflict-keep = Keep mine
