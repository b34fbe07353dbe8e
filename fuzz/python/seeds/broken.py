from . import (a,
@app.get(
class X(Y, Z
async def 
