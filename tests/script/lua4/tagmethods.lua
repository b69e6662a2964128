-- Tag methods, set on tags made by newtag.
local T = newtag()
print(T > 5, tag({}) == 4, tag(nil), tag(1), tag("s"), tag(print))

-- index: absent fields of tables of the tag.
local defaults = {colour = "red", size = 3}
settagmethod(T, "index", function(t, k) return %defaults[k] end)
local obj = settag({size = 10}, T)
print(tag(obj) == T, obj.size, obj.colour, obj.weight, rawget(obj, "colour"))

-- Arithmetic events receive both operands and the event's name.
local V = newtag()
function vec(x, y) return settag({x = x, y = y}, %V) end
settagmethod(V, "add", function(a, b, e) return vec(a.x + b.x, a.y + b.y) end)
settagmethod(V, "sub", function(a, b, e) return e end)
settagmethod(V, "mul", function(a, b, e)
  if type(a) == "number" then return vec(a * b.x, a * b.y) end
  return vec(a.x * b, a.y * b)
end)
settagmethod(V, "unm", function(a, b, e) return vec(-a.x, -a.y), b, e end)
settagmethod(V, "concat", function(a, b, e)
  if type(a) == "table" then a = "(" .. a.x .. "," .. a.y .. ")" end
  if type(b) == "table" then b = "(" .. b.x .. "," .. b.y .. ")" end
  return a .. b
end)
settagmethod(V, "lt", function(a, b) return a.x < b.x end)
local p, q = vec(1, 2), vec(10, 20)
local s = p + q
local d, e = 2 * p, p * 3 print(s.x, s.y, p - q, d.y, e.x)
local n = -p
print(n.x, n.y)
print("v=" .. p, p .. "!", p < q, q < p, p <= q)

-- function: calling a table of the tag.
settagmethod(V, "function", function(self, a, b) return self.x + a + b end)
print(p(10, 100))

-- gettagmethod gives back the function set; settagmethod the old one.
local f = gettagmethod(V, "lt")
print(type(f), gettagmethod(V, "gettable"))
local old = settagmethod(V, "lt", nil)
print(old == f, gettagmethod(V, "lt"))

-- copytagmethods.
local W = copytagmethods(newtag(), V)
local w = settag({x = 1, y = 1}, W)
local ww = w + w print(ww.x, tag(w + w) == V)

-- getglobal and setglobal for undefined globals (the tag of nil).
settagmethod(tag(nil), "getglobal", function(name, value) return "<" .. name .. ">" end)
print(undefined_thing, getglobal("other"), rawget(globals(), "other"))
defined = 5
print(defined)
settagmethod(tag(nil), "getglobal", nil)
print(undefined_thing)
local log = {}
settagmethod(tag(nil), "setglobal", function(name, old, new)
  tinsert(%log, name)
  rawset(globals(), name, new * 2)
end)
newglobal = 21
newglobal = 4
print(newglobal, log[1], getn(log))
settagmethod(tag(nil), "setglobal", nil)

-- gettable on nil values.
settagmethod(tag(nil), "gettable", function(t, k) return "nil." .. k end)
local nothing
print(nothing.field)
settagmethod(tag(nil), "gettable", nil)

-- A settable method sees every write to a table of its tag; index serves untagged tables.
local RO = newtag()
settagmethod(RO, "settable", function(t, k, v) print("refused", k) end)
local ro = settag({}, RO)
rawset(ro, "fixed", 1)
ro.fixed = 2
print(ro.fixed, rawget(ro, "fixed"))
settagmethod(tag({}), "index", function(t, k) return "default " .. k end)
local plain = {}
print(plain.anything, rawget(plain, "anything"))
settagmethod(tag({}), "index", nil)

-- What 4.0 refuses is refused, with the event named.
local box = {}
call(settagmethod, {T, "le", print}, "x", function(m) %box.m = m end)
print(box.m)
call(settagmethod, {T, "bogus", print}, "x", function(m) %box.m = m end)
print(box.m)
call(settag, {{}, 2}, "x", function(m) %box.m = m end)
print(box.m)
