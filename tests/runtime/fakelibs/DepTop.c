/* Returns one more than the middle value, which is 71 overall. */
int dep_middle_value(void);
int dep_top_value(void) { return 1 + dep_middle_value(); }
