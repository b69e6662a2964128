-- getn: the field n when it is a number, else the largest numeric index.
print(getn({}), getn({1, 2, 3}), getn({n = 7}), getn({1, 2, nil, 4}), getn({[10] = 1}))
print(getn({1, 2; n = 1}))

-- tinsert and tremove keep n.
local t = {}
tinsert(t, "a")
tinsert(t, "b")
tinsert(t, 1, "c")
print(getn(t), t.n, t[1], t[2], t[3])
tinsert(t, 2, "d")
print(t.n, t[1], t[2], t[3], t[4])
print(tremove(t), t.n, t[4])
print(tremove(t, 1), t.n, t[1], t[2])
print(tremove({}))

-- An n that says less than the table holds.
local u = {1, 2, 3; n = 1}
tinsert(u, "x")
print(u.n, u[2], u[3])

-- foreach and foreachi.
local acc = {total = 0}
foreach({a = 1, b = 2, c = 3}, function(k, v) %acc.total = %acc.total + v end)
print(acc.total)
foreachi({"x", "y", "z"}, print)
print(foreachi({5, 6, 7}, function(i, v) if v == 6 then return i end end))
print(foreach({k = "v"}, function(k, v) return k .. v end))

-- sort, with and without an order function.
local s = {5, 2, 8, 1, 9, 3}
sort(s)
print(s[1], s[2], s[3], s[4], s[5], s[6])
sort(s, function(a, b) return a > b end)
print(s[1], s[2], s[3], s[4], s[5], s[6])
local w = {"pear", "apple", "fig"; n = 2}
sort(w)
print(w[1], w[2], w[3])

-- next and rawget/rawset.
local r = {}
rawset(r, "k", "v")
print(rawget(r, "k"), next({}), rawgettable(r, "k"))
