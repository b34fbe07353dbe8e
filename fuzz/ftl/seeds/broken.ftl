bad = { oops }
