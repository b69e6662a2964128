-- The string library of 4.0.
print(strlen("hello"), strlen(""))
print(strsub("hello", 2), strsub("hello", 2, 3), strsub("hello", -3), strsub("hello", -3, -2), strsub("hello", 4, 2))
print(strlower("HeLLo"), strupper("HeLLo"), strrep("ab", 3), strrep("x", 0))
print(strbyte("A"), strbyte("ABC", 2), strbyte("ABC", -1), strchar(72, 105))

-- strfind: start and end, captures, init, plain.
print(strfind("hello world", "wor"))
print(strfind("hello world", "o", 6))
print(strfind("hello world", "o", -3))
print(strfind("hello world", "(%a+) (%a+)"))
print(strfind("a.b.c", ".", 1, 1))
print(strfind("a.b.c", "%.", 3))
print(strfind("abc", "x"))
print(strfind("100% sure", "%", 1, 1))
print(strfind("[[x]]", "[[", 1, 1))
print(strfind("aaa", "^a", 2))

-- gsub: counts, captures, functions, a limit.
print(gsub("hello world", "o", "0"))
print(gsub("hello world", "(%w+)", "<%1>"))
print(gsub("hello world", "%w+", "%%"))
print(gsub("abc", "(%w)", "%1%1", 2))
print(gsub("one two three", "(%w+)", function(w) return strupper(w) end))
print(gsub("one two three", "(%w+)", function(w) if w == "two" then return 2 end end))
print(gsub("x = 1, y = 2", "(%w+) = (%w+)", "%2 = %1"))
print(gsub("abc", "", "-"))

-- format: %d of a fraction is truncated, widths, strings, quoting.
print(format("%d", 3.99), format("%d", -3.99), format("%5d|%-5d|%05d", 42, 42, 42))
print(format("%.2f %10.3f %e", 3.14159, 2.5, 12345.678))
print(format("%s and %s", "this", 12), format("%5s|%-5s|", "ab", "ab"))
print(format("%x %X %o %c", 255, 255, 8, 65))
print(format("%q", "a \"quoted\"\nline"))
print(format("%g %g", 100000, 1e20))
print(format("100%% done"))
