-- 4.0's order of keys through deletions: keys without a value when the node array is rebuilt
-- leave it, the others keep their order, and a key stored with nil still takes a node
function keys(t)
  local s = ""
  for k, v in t do s = s .. tostring(k) .. " " end
  return s
end
local t = {}
for i = 1, 40 do t["k" .. i] = i end
for i = 1, 40, 3 do t["k" .. i] = nil end
for i = 41, 60 do t["k" .. i] = i end
print(keys(t))
-- most keys gone: the array is rebuilt smaller when new keys come
local s = {}
for i = 1, 64 do s[i * 3] = i end
for i = 1, 60 do s[i * 3] = nil end
for i = 1, 20 do s["n" .. i] = i end
print(keys(s))
-- keys taken away and given again, before and after a rebuild
local d = {}
for i = 1, 6 do d["a" .. i] = i end
d.a2 = nil
d.a4 = nil
d.a2 = 2
for i = 7, 20 do d["a" .. i] = i end
d.a4 = 4
print(keys(d))
-- keys stored with nil
local z = {}
for i = 1, 10 do z["z" .. i] = nil z["y" .. i] = i end
print(keys(z))
-- keys taken away during a walk, then more keys
local w = {}
for i = 1, 30 do w["w" .. i] = i end
local k = next(w, nil)
local n = 0
while k do
  n = n + 1
  if mod(n, 4) == 0 then w[k] = nil end
  k = next(w, k)
end
for i = 31, 50 do w["w" .. i] = i end
print(keys(w))
-- a constructor's table grown, emptied and filled again
local c = {1, 2, 3; x = 1, y = 2}
for i = 4, 20 do c[i] = i end
for i = 1, 20 do c[i] = nil end
for i = 1, 12 do c["c" .. i] = i end
print(keys(c))
