local G = globals()
local env = {print = print, globals = globals}
globals(env)
x = 1
print(x, G.x)
globals(G)
settagmethod(tag(nil), "getglobal", function(n) return n end)
print(undefined, rawget(G, "undefined"))
