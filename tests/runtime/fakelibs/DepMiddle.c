/* Returns ten times the bottom library's value, which is 70. */
int dep_bottom_value(void);
int dep_middle_value(void) { return 10 * dep_bottom_value(); }
