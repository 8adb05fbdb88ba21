/* Returns the fixed value 7 at the bottom of the dependency chain. */
int dep_bottom_value(void) { return 7; }
