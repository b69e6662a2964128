-- gsub: a `%' that ends the replacement takes the byte after it, the string's terminating zero
local s, n = gsub("axb", "x", "%")
print(s, n, strlen(s), strbyte(s, 2), strbyte(s, 3))
s = gsub("abc", "(b)", "%1%")
print(s, strlen(s), strbyte(s, 3))
print(gsub("abc", "b", "%%"))
print(gsub("abc", "(b)", "[%1%]"))
