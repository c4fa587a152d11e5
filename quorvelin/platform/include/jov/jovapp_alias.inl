// Alias table of zTemplate (template definitions).
