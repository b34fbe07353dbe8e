a = one
a = twice
